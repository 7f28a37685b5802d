"""The benchmark documents: generated SVG files of known size and shape.

Every document is made from a fixed seed, so two runs on two machines
measure the same bytes. Each maker answers the document as text.
"""

import random

HEADER = ('<?xml version="1.0" encoding="UTF-8"?>\n'
          '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" '
          'width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n')
FOOTER = '</svg>\n'
SIDE = 1000
COLOURS = ['#d62728', '#1f77b4', '#2ca02c', '#ff7f0e', '#9467bd', '#8c564b',
           '#e377c2', '#7f7f7f', '#bcbd22', '#17becf', 'navy', 'teal']


def _number(rng, low, high):
    return '%.1f' % rng.uniform(low, high)


def _shape(rng, index):
    """One shape of a rotating kind, with paint, opacity and sometimes dashes."""
    kind = index % 7
    paint = 'fill="%s" stroke="%s" stroke-width="%s"' % (
        rng.choice(COLOURS), rng.choice(COLOURS), _number(rng, 0.5, 3))
    if index % 3 == 0:
        paint += ' opacity="%s"' % _number(rng, 0.3, 1)
    if index % 5 == 0:
        paint += ' stroke-dasharray="%d %d"' % (rng.randint(2, 8), rng.randint(1, 5))
    x, y = _number(rng, 0, SIDE), _number(rng, 0, SIDE)
    if index % 4 == 0 and kind in (0, 1, 2, 6):
        # Turned about its own corner, so that the shape stays on the page:
        # only the shapes that lie near that corner (a line or polygon turned
        # about its first point would swing across and off the page).
        paint += ' transform="rotate(%d %s %s)"' % (rng.randint(0, 359), x, y)
    ident = 'id="s%d" ' % index
    if kind == 0:
        return '<rect %sx="%s" y="%s" width="%s" height="%s" %s/>' % (
            ident, x, y, _number(rng, 2, 40), _number(rng, 2, 40), paint)
    if kind == 1:
        return '<circle %scx="%s" cy="%s" r="%s" %s/>' % (ident, x, y, _number(rng, 1, 20), paint)
    if kind == 2:
        return '<ellipse %scx="%s" cy="%s" rx="%s" ry="%s" %s/>' % (
            ident, x, y, _number(rng, 1, 25), _number(rng, 1, 15), paint)
    if kind == 3:
        return '<line %sx1="%s" y1="%s" x2="%s" y2="%s" %s/>' % (
            ident, x, y, _number(rng, 0, SIDE), _number(rng, 0, SIDE), paint)
    if kind == 4:
        points = ' '.join('%s,%s' % (_number(rng, 0, SIDE), _number(rng, 0, SIDE)) for _ in range(5))
        return '<polyline %spoints="%s" fill="none" stroke="%s"/>' % (ident, points, rng.choice(COLOURS))
    if kind == 5:
        points = ' '.join('%s,%s' % (_number(rng, 0, SIDE), _number(rng, 0, SIDE)) for _ in range(4))
        return '<polygon %spoints="%s" %s/>' % (ident, points, paint)
    return '<path %sd="M%s %s l%s %s q%s %s %s %s c%s %s %s %s %s %sz" %s/>' % (
        ident, x, y, *(_number(rng, -30, 30) for _ in range(12)), paint)


def shapes(count):
    """count mixed shapes, ten to a group, every group translated or scaled."""
    rng = random.Random(count)
    lines = [HEADER.format(w=SIDE, h=SIDE)]
    for start in range(0, count, 10):
        if (start // 10) % 2:
            group = 'transform="translate(%s %s)"' % (_number(rng, -20, 20), _number(rng, -20, 20))
        else:
            group = 'transform="scale(%s)"' % _number(rng, 0.8, 1.1)
        lines.append('<g id="g%d" %s>' % (start // 10, group))
        lines.extend(_shape(rng, index) for index in range(start, min(start + 10, count)))
        lines.append('</g>')
    lines.append(FOOTER)
    return '\n'.join(lines)


def one_shape():
    return HEADER.format(w=100, h=100) + '<rect x="10" y="10" width="80" height="80" fill="teal"/>\n' + FOOTER


def long_path(target_bytes=5 * 1024 * 1024):
    """One path about target_bytes long: a walk of short absolute and relative
    segments (lines, cubics, quadratics), like the outline of a map."""
    rng = random.Random(5)
    x, y = 500.0, 500.0
    parts = ['M500 500']
    size = 0

    def step(value):
        moved = value + rng.uniform(-6, 6)
        return moved if 0 < moved < SIDE else SIDE - moved % SIDE

    while size < target_bytes:
        choice = rng.randint(0, 3)
        nx, ny = step(x), step(y)
        if choice == 0:
            part = 'L%.1f %.1f' % (nx, ny)
        elif choice == 1:
            part = 'l%.2f %.2f' % (nx - x, ny - y)
        elif choice == 2:
            part = 'C%.1f %.1f %.1f %.1f %.1f %.1f' % (step(x), step(y), step(nx), step(ny), nx, ny)
        else:
            part = 'q%.2f %.2f %.2f %.2f' % (step(x) - x, step(y) - y, nx - x, ny - y)
        x, y = nx, ny
        parts.append(part)
        size += len(part) + 1
    return (HEADER.format(w=SIDE, h=SIDE) +
            '<path fill="none" stroke="#1f77b4" stroke-width="0.3" d="%s"/>\n' % ' '.join(parts) + FOOTER)


def texts(count=1000):
    """count lines of text in a few sizes and colours."""
    rng = random.Random(count + 7)
    words = ['alpha', 'beta', 'gamma', 'delta', 'shape', 'vector', 'filter', 'glyph', 'line', 'picture']
    lines = [HEADER.format(w=SIDE, h=SIDE)]
    for index in range(count):
        text = ' '.join(rng.choice(words) for _ in range(rng.randint(2, 6)))
        lines.append('<text x="%s" y="%s" font-family="sans-serif" font-size="%d" fill="%s">%s</text>' % (
            _number(rng, 0, SIDE - 100), _number(rng, 10, SIDE), rng.randint(8, 24), rng.choice(COLOURS), text))
    lines.append(FOOTER)
    return '\n'.join(lines)


def classed(rules=200, elements=10000):
    """rules class rules in one style sheet over elements classed shapes."""
    rng = random.Random(rules * elements)
    lines = [HEADER.format(w=SIDE, h=SIDE), '<style type="text/css"><![CDATA[']
    for index in range(rules):
        lines.append('.c%d { fill: %s; stroke: %s; stroke-width: %s; fill-opacity: %s }' % (
            index, rng.choice(COLOURS), rng.choice(COLOURS), _number(rng, 0.5, 2), _number(rng, 0.4, 1)))
    lines.append(']]></style>')
    for index in range(elements):
        kind = 'rect' if index % 2 else 'circle'
        if kind == 'rect':
            geometry = 'x="%s" y="%s" width="%s" height="%s"' % (
                _number(rng, 0, SIDE), _number(rng, 0, SIDE), _number(rng, 2, 30), _number(rng, 2, 30))
        else:
            geometry = 'cx="%s" cy="%s" r="%s"' % (_number(rng, 0, SIDE), _number(rng, 0, SIDE), _number(rng, 1, 15))
        lines.append('<%s class="c%d" %s/>' % (kind, rng.randrange(rules), geometry))
    lines.append(FOOTER)
    return '\n'.join(lines)


# name: (what it is, maker); the tiger is read from the shared folder.
GENERATED = {
    'one-shape': ('one rectangle', one_shape),
    'shapes-1000': ('1,000 mixed shapes', lambda: shapes(1000)),
    'shapes-10000': ('10,000 mixed shapes', lambda: shapes(10000)),
    'shapes-100000': ('100,000 mixed shapes', lambda: shapes(100000)),
    'long-path': ('one 5 MB path', long_path),
    'texts-1000': ('1,000 texts', texts),
    'classed-10000': ('200 CSS rules, 10,000 classed shapes', classed),
}
