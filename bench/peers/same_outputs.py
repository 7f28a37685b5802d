#!/usr/bin/env python3
"""Shows that two svgflt builds give the same results: for every document,
`svgflt dump` (text, status and messages) and the decoded pixels of
`svgflt render` must agree. PNG bytes may differ (encoder settings); pixels
may not.

    same_outputs.py --before OLD/svgflt --after NEW/svgflt [--width N] [--frame F] DIR_OR_FILE...
"""

import argparse
import concurrent.futures
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def png_pixels(data):
    """(width, height, colour type, raw unfiltered rows) of an 8-bit PNG."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    at, chunks, header, palette = 8, [], None, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour = header[:4]
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = (width * channels * depth + 7) // 8
    step = max(1, channels * depth // 8)
    raw = zlib.decompress(b''.join(chunks))
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, colour, palette, b''.join(rows)


def run(command):
    done = subprocess.run(command, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def compare_one(before, after, document, width, frame, scratch):
    """None when both builds agree on the document, else what differs."""
    problems = []
    old = run([before, 'dump', document])
    new = run([after, 'dump', document])
    if old != new:
        problems.append('dump')
    stem = os.path.join(scratch, '%x' % abs(hash(document)))
    size = ['--width', str(width)] if width else []
    if frame:
        size += ['--frame', frame]
    old = run([before, 'render', *size, '-o', stem + '.before.png', document])
    new = run([after, 'render', *size, '-o', stem + '.after.png', document])
    if old[0] != new[0] or old[2] != new[2]:
        problems.append('render status')
    elif old[0] == 0:
        with open(stem + '.before.png', 'rb') as a, open(stem + '.after.png', 'rb') as b:
            if png_pixels(a.read()) != png_pixels(b.read()):
                problems.append('pixels')
    for suffix in ('.before.png', '.after.png'):
        if os.path.exists(stem + suffix):
            os.remove(stem + suffix)
    return ', '.join(problems) or None


def documents(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in sorted(os.walk(path)):
                yield from (os.path.join(folder, n) for n in sorted(names) if n.endswith('.svg'))
        else:
            yield path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--before', required=True)
    parser.add_argument('--after', required=True)
    parser.add_argument('--width', type=int, default=0, help='render at this width (default: natural size)')
    parser.add_argument('--frame', choices=('document', 'extent'), help='render with this frame')
    parser.add_argument('--jobs', type=int, default=4)
    parser.add_argument('paths', nargs='+')
    args = parser.parse_args()
    found = list(documents(args.paths))
    differing = 0
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        work = {pool.submit(compare_one, args.before, args.after, d, args.width, args.frame, scratch): d for d in found}
        for future in concurrent.futures.as_completed(work):
            problem = future.result()
            if problem:
                differing += 1
                print('%s: %s differ' % (work[future], problem))
    print('%d documents, %d differ' % (len(found), differing))
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
