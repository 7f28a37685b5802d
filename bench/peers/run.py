#!/usr/bin/env python3
"""Runs svgflt beside the SVG renderers installed on this machine.

Every renderer turns the same documents into 1024-pixel-wide PNG pictures,
several times each, under /usr/bin/time -v, the renderers taking turns run
by run so that a drift in the machine's speed slows each alike. The table gives the median wall
time of one process and its peak resident memory, the ratios of every peer
to svgflt, svgflt's load-only rate and its time by phase, and which of the
targets hold. It is printed and written to OUT/peers.md.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workloads  # noqa: E402

WIDTH = 1024
RESVG_SCRIPT = """
const fs = require('fs');
const { Resvg } = require('@resvg/resvg-js');
const [input, output, width] = process.argv.slice(2);
const picture = new Resvg(fs.readFileSync(input), { fitTo: { mode: 'width', value: Number(width) } }).render();
fs.writeFileSync(output, picture.asPng());
"""


class Renderer:
    def __init__(self, name, command, env=None):
        self.name = name
        self.command = command  # (input, output) -> argv
        self.env = env


def find_renderers(svgflt, node_modules):
    """svgflt in each mode its command offers, then every peer installed."""
    renderers = []
    usage = subprocess.run([svgflt, '--help'], capture_output=True, text=True).stdout
    modes = ['toolkit', 'full'] if '--mode' in usage else [None]
    for mode in modes:
        extra = ['--mode', mode] if mode else []
        name = 'svgflt' + (' ' + mode if mode else '')
        renderers.append(Renderer(name, lambda i, o, extra=extra: [svgflt, 'render', *extra, '--width', str(WIDTH),
                                                                   '-o', o, i]))
    # Painting in bands is asked for, never the default: its own row.
    if '--threads' in subprocess.run([svgflt, 'render', '--help'], capture_output=True, text=True).stdout:
        for mode in [m for m in modes if m]:
            renderers.append(Renderer('svgflt %s --threads auto' % mode,
                                      lambda i, o, mode=mode: [svgflt, 'render', '--mode', mode, '--threads', 'auto',
                                                               '--width', str(WIDTH), '-o', o, i]))
    notes = [] if mode else ['svgflt has no --mode option: only its toolkit mode is measured.']
    if shutil.which('rsvg-convert'):
        renderers.append(Renderer('rsvg-convert', lambda i, o: ['rsvg-convert', '-w', str(WIDTH), '-o', o, i]))
    else:
        notes.append('rsvg-convert is not installed (Debian librsvg2-bin).')
    node = shutil.which('node')
    if node and node_modules and os.path.isdir(os.path.join(node_modules, '@resvg', 'resvg-js')):
        script = os.path.join(os.path.dirname(node_modules), 'render-resvg.js')
        with open(script, 'w') as handle:
            handle.write(RESVG_SCRIPT)
        env = dict(os.environ, NODE_PATH=node_modules)
        renderers.append(Renderer('resvg (npm)', lambda i, o: [node, script, i, o, str(WIDTH)], env))
    else:
        notes.append('resvg is not measured: no node, or @resvg/resvg-js not installed in %s.' % node_modules)
    # Debian's python3-cairosvg is a module of the system's Python.
    python = next((p for p in ('/usr/bin/python3', sys.executable)
                   if subprocess.run([p, '-c', 'import cairosvg'], capture_output=True).returncode == 0), None)
    if python:
        renderers.append(Renderer('cairosvg', lambda i, o: [python, '-m', 'cairosvg', i, '-o', o,
                                                            '--output-width', str(WIDTH)]))
    else:
        notes.append('cairosvg is not installed (Debian python3-cairosvg).')
    return renderers, notes


def measure(argv, env=None):
    """(wall seconds, peak resident MB, exit status, standard error) of one process."""
    start = time.perf_counter()
    done = subprocess.run(['/usr/bin/time', '-v', *argv], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    found = re.search(r'Maximum resident set size \(kbytes\): (\d+)', done.stderr)
    peak = int(found.group(1)) / 1024 if found else float('nan')
    return wall, peak, done.returncode, done.stderr


def median_run(argv, repeat, env=None, budget=60.0):
    """Median wall time and median peak memory, or None when a run fails.
    A renderer that needs more than budget seconds stops repeating early."""
    walls, peaks = [], []
    for _ in range(repeat):
        wall, peak, status, _ = measure(argv, env)
        if status != 0:
            return None
        walls.append(wall)
        peaks.append(peak)
        if sum(walls) > budget:
            break
    return statistics.median(walls), statistics.median(peaks)


def interleaved_medians(commands, repeat, budget=60.0, settle=10.0):
    """median_run for several commands at once, taking turns run by run, so
    that a machine whose speed drifts (shared, noisy) slows each alike and
    their ratios hold. commands maps a key to (argv, env); answers the key's
    (median wall, median peak) or None. Quick documents take further turns,
    up to four times repeat, until settle seconds have gone: a run of a few
    milliseconds is the one a moment's load on the machine moves most."""
    walls = {key: [] for key in commands}
    peaks = {key: [] for key in commands}
    failed = set()
    for turn in range(4 * repeat):
        spent = sum(sum(w) for w in walls.values())
        if turn >= repeat and spent > settle:
            break
        for key, (argv, env) in commands.items():
            if key in failed or (walls[key] and sum(walls[key]) > budget):
                continue
            wall, peak, status, _ = measure(argv, env)
            if status != 0:
                failed.add(key)
                continue
            walls[key].append(wall)
            peaks[key].append(peak)
    return {key: None if key in failed or not walls[key]
            else (statistics.median(walls[key]), statistics.median(peaks[key])) for key in commands}


def phases(svgflt, document, output, repeat):
    """Median of each phase svgflt render --timing reports, in seconds."""
    runs = []
    for _ in range(repeat):
        done = subprocess.run([svgflt, 'render', '--timing', '--width', str(WIDTH), '-o', output, document],
                              capture_output=True, text=True)
        found = dict((name, float(value)) for name, value in re.findall(r'(\w+) ([0-9.]+) ms', done.stderr))
        if done.returncode != 0 or not found:
            return {}
        runs.append(found)
    return {name: statistics.median(run[name] for run in runs) / 1000 for name in runs[0]}


def make_documents(folder, tiger):
    documents = []
    for name, (title, maker) in workloads.GENERATED.items():
        path = os.path.join(folder, name + '.svg')
        # Made afresh each run, so that a changed generator never leaves
        # an old document in the table; the file is only rewritten when it
        # differs, which keeps its date for tools that look at it.
        text = maker()
        old = None
        if os.path.exists(path):
            with open(path) as handle:
                old = handle.read()
        if old != text:
            with open(path + '.part', 'w') as handle:
                handle.write(text)
            os.replace(path + '.part', path)
        documents.append((name, title, path))
    if os.path.exists(tiger):
        documents.append(('tiger', 'the classic tiger', tiger))
    return documents


def cell(result):
    return 'fail' if result is None else '%.3f (%.0f)' % result


def ratio(peer, ours, index):
    if peer is None or ours is None or ours[index] <= 0:
        return '-'
    return '%.2f' % (peer[index] / ours[index])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--svgflt', required=True, help='the svgflt command to measure')
    parser.add_argument('--out', default='out/bench', help='folder for documents, pictures and peers.md')
    parser.add_argument('--repeat', type=int, default=5, help='runs per renderer and document')
    parser.add_argument('--node-modules', default=None, help='where @resvg/resvg-js is installed')
    parser.add_argument('--tiger', default=os.path.join(here, '..', '..', '..', 'shared', 'bench', 'real', 'tiger.svg'))
    parser.add_argument('--only', nargs='*', help='measure only these documents')
    args = parser.parse_args()

    os.makedirs(args.out, exist_ok=True)
    pictures = os.path.join(args.out, 'pictures')
    os.makedirs(pictures, exist_ok=True)
    node_modules = args.node_modules or os.path.join(os.path.abspath(args.out), 'node', 'node_modules')
    renderers, notes = find_renderers(os.path.abspath(args.svgflt), node_modules)
    documents = [d for d in make_documents(args.out, os.path.abspath(args.tiger))
                 if not args.only or d[0] in args.only]

    results = {}
    for name, title, path in documents:
        commands = {}
        for renderer in renderers:
            output = os.path.join(pictures, '%s.%s.png' % (name, re.sub('[^a-z0-9]+', '-', renderer.name)))
            commands[renderer.name] = (renderer.command(path, output), renderer.env)
        medians = interleaved_medians(commands, args.repeat)
        for renderer in renderers:
            results[name, renderer.name] = medians[renderer.name]
            print('%-14s %-14s %s' % (name, renderer.name, cell(results[name, renderer.name])), file=sys.stderr)

    ours = renderers[0].name
    peers = [r.name for r in renderers if not r.name.startswith('svgflt')]
    lines = ['# svgflt beside its peers', '',
             'Median wall seconds of one process (peak resident MB), SVG file to a %d px wide PNG, '
             '%d runs each, the renderers taking turns run by run.' % (WIDTH, args.repeat), '']
    header = ['workload', 'MB'] + [r.name for r in renderers] + ['%s / svgflt time, memory' % p for p in peers]
    lines.append('| ' + ' | '.join(header) + ' |')
    lines.append('|---|' + '---:|' * (len(header) - 1))
    for name, title, path in documents:
        row = [title, '%.2f' % (os.path.getsize(path) / 1e6)]
        row += [cell(results[name, r.name]) for r in renderers]
        row += ['%s, %s' % (ratio(results[name, p], results[name, ours], 0),
                            ratio(results[name, p], results[name, ours], 1)) for p in peers]
        lines.append('| ' + ' | '.join(row) + ' |')

    lines += ['', '## svgflt load only (`svgflt check`) and time by phase (`svgflt render --timing`)', '',
              '| workload | load s | load MB/s | load peak MB | parse | convert | paint | encode |',
              '|---|---:|---:|---:|---:|---:|---:|---:|']
    load_rates = {}
    for name, title, path in documents:
        load = median_run([os.path.abspath(args.svgflt), 'check', '--quiet', path], args.repeat)
        split = phases(os.path.abspath(args.svgflt), path, os.path.join(pictures, name + '.timing.png'), args.repeat)
        rate = os.path.getsize(path) / 1e6 / load[0] if load else 0
        load_rates[name] = rate
        row = [title, cell(load).split(' ')[0], '%.0f' % rate, '%.0f' % load[1] if load else '-']
        row += ['%.3f' % split[p] if p in split else '-' for p in ('parse', 'convert', 'paint', 'encode')]
        lines.append('| ' + ' | '.join(row) + ' |')

    if any(r.name == 'svgflt full' for r in renderers):
        lines += full_mode_cost(os.path.abspath(args.svgflt), documents, pictures, max(args.repeat, 9))

    # What starting a process costs here, measured the same way: the floor
    # under the one-shape target.
    floors = interleaved_medians({'/bin/true': (['/bin/true'], None),
                                  'svgflt --version': ([os.path.abspath(args.svgflt), '--version'], None)},
                                 max(args.repeat, 9))
    lines += ['', '## Targets', '']
    # Each mode as it paints by default, then on every processor: the
    # threaded paint is an option a user may pick, so it is judged apart.
    judged = [r.name for r in renderers if r.name in ('svgflt toolkit', 'svgflt full', 'svgflt',
                                                        'svgflt toolkit --threads auto',
                                                        'svgflt full --threads auto')]
    # The load target of the full mode is its own load of the largest series.
    full_rates = {}
    if any(mode.startswith('svgflt full') for mode in judged):
        full_rates = {name: os.path.getsize(path) / 1e6 / load[0]
                      for name, _, path in documents if name == 'shapes-100000'
                      for load in [median_run([os.path.abspath(args.svgflt), 'check', '--mode', 'full', '--quiet',
                                               path], args.repeat)] if load}
    for mode in judged:
        rates = full_rates if mode.startswith('svgflt full') else load_rates
        lines += ['', '%s:' % mode, '']
        lines += targets(documents, results, mode, peers, rates, floors)
    if notes:
        lines += ['', '## Notes', ''] + ['- ' + note for note in notes]
    report = '\n'.join(lines) + '\n'
    print(report)
    with open(os.path.join(args.out, 'peers.md'), 'w') as handle:
        handle.write(report)


def full_mode_cost(svgflt, documents, pictures, repeat):
    """The full mode's time over the toolkit mode's for the same picture.

    By default the toolkit mode frames the drawing's extent and the full
    mode the document's viewport; where the two differ the pictures show the
    drawing at different scales, so the cost is also measured with both
    modes in each frame. The four runs of a document take turns, so that
    the machine's load falls on them alike."""
    variants = [('toolkit', 'extent'), ('toolkit', 'document'), ('full', 'document'), ('full', 'extent')]
    lines = ['', '## Full mode\'s cost (time of the full mode over the toolkit mode\'s, runs taking turns)', '',
             '| workload | as each frames by default | both framing the extent | both framing the document |',
             '|---|---:|---:|---:|']
    for name, title, path in documents:
        walls = {variant: [] for variant in variants}
        for turn in range(repeat):
            # A slow document stops after three turns once it has had its
            # minute and a half.
            if turn >= 3 and sum(sum(w) for w in walls.values()) > 90:
                break
            for mode, frame in variants:
                output = os.path.join(pictures, '%s.%s-%s.png' % (name, mode, frame))
                wall, _, status, _ = measure([svgflt, 'render', '--mode', mode, '--frame', frame, '--width',
                                              str(WIDTH), '-o', output, path])
                if status == 0:
                    walls[mode, frame].append(wall)
        if any(not walls[variant] for variant in variants):
            lines.append('| %s | - | - | - |' % title)
            continue
        m = {variant: statistics.median(walls[variant]) for variant in variants}
        row = [title, '%.2f' % (m['full', 'document'] / m['toolkit', 'extent']),
               '%.2f' % (m['full', 'extent'] / m['toolkit', 'extent']),
               '%.2f' % (m['full', 'document'] / m['toolkit', 'document'])]
        lines.append('| ' + ' | '.join(row) + ' |')
    return lines


def targets(documents, results, ours, peers, load_rates, floors):
    """One line per target: met or missed, with the workloads that miss it.
    floors gives the median wall time of starting a process that does nothing
    (/bin/true) and of svgflt --version, beside the one-shape target."""
    def ok(missed):
        return 'met' if not missed else 'missed on ' + ', '.join(missed)

    names = [d[0] for d in documents]
    mine = {n: results[n, ours] for n in names}
    twice_rsvg, fastest, memory = [], [], []
    for n in names:
        if mine[n] is None:
            twice_rsvg.append(n)
            continue
        rsvg = results.get((n, 'rsvg-convert'))
        if rsvg and rsvg[0] < 2 * mine[n][0]:
            twice_rsvg.append(n)
        others = [results[n, p] for p in peers if results[n, p]]
        if others and min(o[0] for o in others) <= mine[n][0]:
            fastest.append(n)
        if others and min(o[1] for o in others) < mine[n][1]:
            memory.append(n)
    lines = ['- at least 2 x faster than rsvg-convert: ' + ok(twice_rsvg),
             '- faster than the fastest peer: ' + ok(fastest),
             '- peak memory at most the smallest peer\'s: ' + ok(memory)]
    big = load_rates.get('shapes-100000')
    if big is not None:
        lines.append('- load of 100,000 shapes at least 60 MB/s: %s (%.0f MB/s)' % ('met' if big >= 60 else 'missed',
                                                                                      big))
    one = mine.get('one-shape')
    if one:
        started = ', '.join('%s alone %.1f ms' % (name, floor[0] * 1000) for name, floor in floors.items() if floor)
        lines.append('- one shape under 10 ms: %s (%.1f ms%s)' % ('met' if one[0] < 0.010 else 'missed', one[0] * 1000,
                                                               '; ' + started if started else ''))
    series = [mine.get('shapes-%d' % n) for n in (1000, 10000, 100000)]
    for (small, large), label in zip(((series[0], series[1]), (series[1], series[2])),
                                     ('1,000 to 10,000', '10,000 to 100,000')):
        if small and large:
            lines.append('- 10 x the shapes (%s) at most 11 x time and memory: %s (time %.1f x, memory %.1f x)' % (
                label, 'met' if large[0] <= 11 * small[0] and large[1] <= 11 * small[1] else 'missed',
                large[0] / small[0], large[1] / small[1]))
    return lines


if __name__ == '__main__':
    main()
