#!/usr/bin/env python3
"""Renders every test of the conformance corpus through the plug-in, scores
each picture against its reference and writes a summary, a per-file CSV and
a static gallery. See conformance/README.md for the measure and the files.

Only the standard library: the rendering is the svgflt command's, the
scoring conformance_score's (both built by `make conformance`).
"""

import argparse
import collections
import concurrent.futures
import csv
import html
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse

PASS = 0.99          # a render that passes
GOOD = 0.95          # below this a file must be classified
MOVED = 0.05         # a listed file whose score changed more than this is reported
CLASSES = ("refusal", "reduction", "ours")
HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(HERE)


class Test:
    """One corpus document with its reference picture and, after the run,
    its outcome."""

    def __init__(self, corpus, svg, folder, tags):
        self.svg = svg
        self.reference = svg[:-4] + ".png"
        self.name = os.path.relpath(svg, corpus)
        self.folder = folder
        self.chapter = folder.split("/")[0]
        self.tags = tags
        self.status = "not run"
        self.meaning = ""
        self.similarity = 0.0
        self.strict = 0.0
        self.seconds = 0.0

    @property
    def rendered(self):
        return self.status == "success"

    @property
    def stem(self):
        """The file's name in the gallery: its folder and name, flattened."""
        return re.sub(r"[^A-Za-z0-9._=-]", "_", self.folder + "/" + os.path.basename(self.svg)[:-4])


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--corpus", default=os.path.join(REPOSITORY, "..", "shared", "corpus"),
                        help="folder of SVG tests with reference PNGs beside them")
    parser.add_argument("--build", default=os.path.join(REPOSITORY, "build"),
                        help="build folder holding bin/svgflt, bin/libsvgflt.so and bin/conformance_score")
    parser.add_argument("--out", default=os.path.join(REPOSITORY, "out", "conformance"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds per file")
    parser.add_argument("--mode", choices=("toolkit", "full"), default="toolkit")
    parser.add_argument("--classification", default=os.path.join(HERE, "classification.tsv"))
    parser.add_argument("--update-classification", action="store_true",
                        help="rewrite the classification: drop files now at or above 0.95, add new ones as "
                             "'ours' to be looked at, refresh the scores; classes and notes stay")
    parser.add_argument("--only", default="", help="run only the tests whose path contains this text")
    return parser.parse_args()


# ---- The corpus ----

def read_tags(corpus):
    """INDEX.tsv files (path, tags, title) give each test its tags."""
    tags = {}
    for root, folders, files in os.walk(corpus):
        folders[:] = [f for f in folders if f not in ("tests", "resources")]
        if "INDEX.tsv" not in files:
            continue
        with open(os.path.join(root, "INDEX.tsv"), encoding="utf-8") as index:
            for line in index:
                fields = line.rstrip("\n").split("\t")
                if line.startswith("#") or len(fields) < 2 or fields[0] == "path":
                    continue
                tags[os.path.normpath(os.path.join(root, fields[0]))] = "" if fields[1] == "-" else fields[1]
    return tags


def find_tests(corpus, only):
    """Every SVG with a PNG of the same name beside it. A test's folder is its
    place below the suite's tests/ folder (chapter/feature), else below the
    corpus; linked resources are not tests."""
    tags = read_tags(corpus)
    tests = []
    for root, folders, files in os.walk(corpus):
        folders[:] = sorted(f for f in folders if f != "resources")
        for name in sorted(files):
            svg = os.path.normpath(os.path.join(root, name))
            if not name.endswith(".svg") or not os.path.isfile(svg[:-4] + ".png"):
                continue
            relative = os.path.relpath(root, corpus).split(os.sep)
            if "tests" in relative:
                relative = relative[relative.index("tests") + 1:]
            folder = "/".join(relative) if relative and relative != ["."] else "."
            test = Test(corpus, svg, folder, tags.get(svg, ""))
            if only in test.name:
                tests.append(test)
    return tests


def png_size(path):
    with open(path, "rb") as picture:
        head = picture.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


# ---- Rendering and scoring ----

ERROR = re.compile(r": error (-?\d+): (.*)")
# The command's diagnostic form: "FILE:LINE:COLUMN: element: rule (-778)",
# or "FILE: rule (-771)" where no place can be named.
DIAGNOSTIC = re.compile(r"\.svg(?::\d+:\d+)?: (.*) \((-\d+)\)\s*$")


def run_one(test, tools, args, pictures):
    """Renders and scores one test; fills its status, scores and time. A test
    that cannot be run (an unreadable reference, say) fails alone."""
    try:
        return render_and_score(test, tools, args, pictures)
    except (OSError, ValueError) as error:
        test.status, test.meaning = "failed", str(error)
        return test


def render_and_score(test, tools, args, pictures):
    width, height = png_size(test.reference)
    ours = os.path.join(pictures, test.stem + ".ours.png")
    difference = os.path.join(pictures, test.stem + ".diff.png")
    for stale in (ours, difference):
        if os.path.exists(stale):
            os.remove(stale)
    # The corpus keeps the images its tests link in a folder beside them, out
    # of each test's own folder; it is trusted, so the links may reach it.
    command = [tools["svgflt"], "--plugin", tools["plugin"], "--allow-any-path", "render", "--frame", "document",
               "--mode", args.mode, "--width", str(width), "--height", str(height), "-o", ours, test.svg]
    started = time.monotonic()
    try:
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=args.timeout)
    except subprocess.TimeoutExpired:
        test.seconds = time.monotonic() - started
        test.status, test.meaning = "timeout", "no picture within %g s" % args.timeout
        return test
    test.seconds = time.monotonic() - started
    said = done.stderr.decode("utf-8", "replace")
    if done.returncode < 0:
        test.status, test.meaning = "crash", "ended by signal %d" % -done.returncode
    elif done.returncode != 0:
        found = ERROR.search(said)
        diagnosed = DIAGNOSTIC.search(said.strip().splitlines()[-1]) if said.strip() else None
        if found:
            test.status, test.meaning = found.group(1), found.group(2).strip()
        elif diagnosed:
            test.status, test.meaning = diagnosed.group(2), diagnosed.group(1).strip()
        else:
            test.status, test.meaning = "failed", said.strip().splitlines()[-1] if said.strip() else "no picture"
    elif not os.path.isfile(ours):
        test.status, test.meaning = "failed", "no picture written"
    else:
        scored = subprocess.run([tools["score"], ours, test.reference, difference],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if scored.returncode == 0:
            test.status = "success"
            test.similarity, test.strict = (float(v) for v in scored.stdout.split())
        else:
            test.status = "size" if scored.returncode == 3 else "failed"
            test.meaning = scored.stderr.decode("utf-8", "replace").strip()
    return test


def run_all(tests, tools, args, pictures):
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(run_one, test, tools, args, pictures) for test in tests]
        for count, future in enumerate(concurrent.futures.as_completed(futures), 1):
            future.result()
            if count % 100 == 0 or count == len(tests):
                print("conformance: %d of %d rendered" % (count, len(tests)), file=sys.stderr)


# ---- The classification ----

def read_classification(path):
    """file -> (class, similarity when classified, note)."""
    listed = collections.OrderedDict()
    if not os.path.isfile(path):
        return listed
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "file":
                continue
            if len(fields) < 4 or fields[1] not in CLASSES:
                raise SystemExit("%s:%d: expected file, class (%s), similarity, note" %
                                 (path, number, "|".join(CLASSES)))
            listed[fields[0]] = (fields[1], float(fields[2]), fields[3])
    return listed


CLASSIFICATION_HEAD = """\
# Every corpus file scoring below 0.95 in the toolkit mode, with its cause:
#   refusal    the strict reader refuses the document as the toolkit's rules demand
#   reduction  the toolkit's pens and brushes cannot draw what the document asks
#              (two-colour gradients, opacity bands, whole-unit pens, ...)
#   ours       a fault of ours, or not yet understood
# The similarity is the one measured when the file was classified; the runner
# reports files that crossed 0.95 since, and files below it that are missing.
"""


def write_classification(path, tests, listed):
    below = sorted((t for t in tests if t.similarity < GOOD), key=lambda t: t.name)
    with open(path, "w", encoding="utf-8") as table:
        table.write(CLASSIFICATION_HEAD)
        table.write("file\tclass\tsimilarity\tnote\n")
        for test in below:
            cause, _, note = listed.get(test.name, ("ours", 0.0, "new below 0.95; look at it"))
            table.write("%s\t%s\t%.4f\t%s\n" % (test.name, cause, test.similarity, note))


def movement(tests, listed):
    """What changed against the classification."""
    seen = {t.name: t for t in tests}
    improved = [t for t in tests if t.name in listed and t.similarity >= GOOD]
    unlisted = [t for t in tests if t.name not in listed and t.similarity < GOOD]
    missing = [name for name in listed if name not in seen]
    moved = [t for t in tests if t.name in listed and t.similarity < GOOD
             and abs(t.similarity - listed[t.name][1]) > MOVED]
    refusals_now_rendered = [t for t in tests if t.name in listed and listed[t.name][0] == "refusal"
                             and t.rendered]
    return improved, unlisted, missing, moved, refusals_now_rendered


# ---- Reports ----

def mean(values):
    values = list(values)
    return sum(values) / len(values) if values else 0.0


def share(part, whole):
    return "%d (%.1f %%)" % (part, 100.0 * part / whole) if whole else "0"


def group_row(label, group):
    rendered = [t for t in group if t.rendered]
    return "| %s | %d | %d | %.3f | %.3f | %s | %s |" % (
        label, len(group), len(group) - len(rendered), mean(t.similarity for t in group),
        mean(t.similarity for t in rendered), share(sum(t.similarity >= PASS for t in group), len(group)),
        share(sum(t.similarity >= GOOD for t in group), len(group)))


GROUP_HEAD = ("| {0} | Files | Refused | Mean | Mean (rendered) | >= 0.99 | >= 0.95 |\n"
              "|---|---:|---:|---:|---:|---:|---:|")


def write_summary(path, tests, args, listed, seconds):
    rendered = [t for t in tests if t.rendered]
    lines = ["# Conformance: %s mode" % args.mode, "",
             "Corpus `%s`, %d files, rendered with `svgflt render --frame document --mode %s` at each "
             "reference's size, %d at a time, %g s per file at most; %.0f s in all. "
             "Measure: conformance/README.md." % (os.path.normpath(args.corpus), len(tests), args.mode,
                                                  args.jobs, args.timeout, seconds), "",
             "| Figure | Value |", "|---|---:|",
             "| Files | %d |" % len(tests),
             "| Rendered | %s |" % share(len(rendered), len(tests)),
             "| Refused | %s |" % share(len(tests) - len(rendered), len(tests)),
             "| Pass (similarity >= 0.99) | %s |" % share(sum(t.similarity >= PASS for t in tests), len(tests)),
             "| Similarity >= 0.95 | %s |" % share(sum(t.similarity >= GOOD for t in tests), len(tests)),
             "| Mean similarity, all files | %.3f |" % mean(t.similarity for t in tests),
             "| Mean similarity, rendered files | %.3f |" % mean(t.similarity for t in rendered),
             "| Mean strict similarity (no slack), rendered | %.3f |" % mean(t.strict for t in rendered),
             ""]

    lines += ["## Refusals by status", "", "| Status | Meaning | Files | Of them tagged invalid-input |",
              "|---|---|---:|---:|"]
    by_status = collections.defaultdict(list)
    for test in tests:
        if not test.rendered:
            by_status[test.status].append(test)
    for status, group in sorted(by_status.items(), key=lambda item: -len(item[1])):
        meanings = collections.Counter(t.meaning for t in group).most_common(1)[0][0]
        lines.append("| %s | %s | %d | %d |" % (status, meanings.replace("|", "/"), len(group),
                                                 sum("invalid-input" in t.tags for t in group)))
    lines.append("")

    below = [t for t in tests if t.similarity < GOOD]
    counts = collections.Counter(listed[t.name][0] if t.name in listed else "unclassified" for t in below)
    lines += ["## Cause classes of the files below 0.95", "",
              "From `conformance/classification.tsv`.", "",
              "| Class | Files | Share of files below 0.95 | Share of all files |", "|---|---:|---:|---:|"]
    for cause in CLASSES + ("unclassified",):
        lines.append("| %s | %d | %.1f %% | %.1f %% |" % (cause, counts[cause],
                                                         100.0 * counts[cause] / len(below) if below else 0,
                                                         100.0 * counts[cause] / len(tests) if tests else 0))
    lines.append("")

    improved, unlisted, missing, moved, refusals_now_rendered = movement(tests, listed)
    lines += ["## Movement against the classification", ""]

    def listing(title, entries):
        lines.append("%s: %d" % (title, len(entries)))
        lines.extend("- %s" % entry for entry in entries)
        lines.append("")

    listing("Improved to 0.95 or more (drop them from the classification)",
            ["%s %.3f (was %.3f)" % (t.name, t.similarity, listed[t.name][1]) for t in improved])
    listing("Below 0.95 and not classified (regressed, or new)",
            ["%s %.3f %s" % (t.name, t.similarity, t.status) for t in unlisted])
    listing("Classified but no longer in the corpus", missing)
    listing("Classified and moved by more than %.2f" % MOVED,
            ["%s %.3f (was %.3f)" % (t.name, t.similarity, listed[t.name][1]) for t in moved])
    listing("Classified as refusals but now rendered", [t.name for t in refusals_now_rendered])

    lines += ["## By chapter", "", GROUP_HEAD.format("Chapter")]
    for chapter in sorted({t.chapter for t in tests}):
        lines.append(group_row(chapter, [t for t in tests if t.chapter == chapter]))
    lines.append(group_row("**all**", tests))
    lines += ["", "## By folder", "", GROUP_HEAD.format("Folder")]
    for folder in sorted({t.folder for t in tests}):
        lines.append(group_row(folder, [t for t in tests if t.folder == folder]))
    lines += ["", "## By tag", "", GROUP_HEAD.format("Tag")]
    for tag in sorted({tag for t in tests for tag in t.tags.split(",") if tag}):
        lines.append(group_row(tag, [t for t in tests if tag in t.tags.split(",")]))
    lines.append(group_row("(none)", [t for t in tests if not t.tags]))
    with open(path, "w", encoding="utf-8") as summary:
        summary.write("\n".join(lines) + "\n")


def write_csv(path, tests):
    with open(path, "w", newline="", encoding="utf-8") as table:
        out = csv.writer(table)
        out.writerow(["file", "folder", "status", "similarity", "time", "strict", "tags"])
        for test in sorted(tests, key=lambda t: t.name):
            out.writerow([test.name, test.folder, test.status, "%.4f" % test.similarity,
                          "%.3f" % test.seconds, "%.4f" % test.strict, test.tags])


GALLERY_STYLE = """
body { font: 14px sans-serif; margin: 1em; background: #eee; }
header { position: sticky; top: 0; background: #eee; padding: .5em 0; }
.card { background: #fff; margin: .6em 0; padding: .5em; border-left: 6px solid #c00; }
.card.pass { border-color: #2a2; } .card.good { border-color: #db2; }
.card img { background: #fff; border: 1px solid #ccc; margin-right: 6px; vertical-align: top; }
.card .what { margin-bottom: .3em; } .card .note { color: #555; }
.label { display: inline-block; width: 306px; color: #777; font-size: 12px; }
"""

GALLERY_SCRIPT = """
function show() {
  const folder = document.getElementById('folder').value;
  const cause = document.getElementById('cause').value;
  const below = document.getElementById('below').checked;
  let shown = 0;
  for (const card of document.querySelectorAll('.card')) {
    const f = card.dataset.folder;
    const visible = (folder === '' || f === folder || f.startsWith(folder + '/')) &&
      (cause === '' || card.dataset.cause === cause) &&
      (!below || parseFloat(card.dataset.score) < 0.95);
    card.style.display = visible ? '' : 'none';
    shown += visible;
  }
  document.getElementById('shown').textContent = shown + ' shown';
}
"""


def write_gallery(folder, tests, listed, args):
    pictures = os.path.join(folder, "img")
    options = set()
    for test in tests:
        parts = test.folder.split("/")
        options.update("/".join(parts[:n]) for n in range(1, len(parts) + 1))
    causes = sorted({listed[t.name][0] for t in tests if t.name in listed} | {"unclassified"})
    out = ["<!DOCTYPE html>", "<html><head><meta charset='utf-8'><title>Conformance gallery</title>",
           "<style>%s</style><script>%s</script></head><body onload='show()'>" % (GALLERY_STYLE, GALLERY_SCRIPT),
           "<header><b>Conformance, %s mode</b>: %d files, worst first. " % (html.escape(args.mode), len(tests)),
           "Folder <select id='folder' onchange='show()'><option value=''>all</option>%s</select> " %
           "".join("<option>%s</option>" % html.escape(o) for o in sorted(options)),
           "Cause <select id='cause' onchange='show()'><option value=''>any</option>%s</select> " %
           "".join("<option>%s</option>" % html.escape(c) for c in causes),
           "<label><input type='checkbox' id='below' onchange='show()'> below 0.95 only</label> "
           "<span id='shown'></span><br><span class='label'>ours</span><span class='label'>reference</span>"
           "<span class='label'>difference (red: pixels that do not match)</span></header>"]
    for test in sorted(tests, key=lambda t: (t.similarity, t.name)):
        shutil.copyfile(test.reference, os.path.join(pictures, test.stem + ".ref.png"))
        shutil.copyfile(test.svg, os.path.join(pictures, test.stem + ".svg"))
        cause, _, note = listed.get(test.name, ("unclassified", 0, ""))
        grade = "pass" if test.similarity >= PASS else "good" if test.similarity >= GOOD else ""
        link = lambda suffix: urllib.parse.quote("img/" + test.stem + suffix)
        ours = ("<img loading='lazy' src='%s'>" % link(".ours.png") if test.rendered else
                "<span class='label'>no picture</span>")
        difference = "<img loading='lazy' src='%s'>" % link(".diff.png") if test.rendered else ""
        status = "rendered" if test.rendered else "status %s: %s" % (test.status, test.meaning)
        out.append(
            "<div class='card %s' data-folder='%s' data-cause='%s' data-score='%.4f'>"
            "<div class='what'><a href='%s'>%s</a> · <b>%.3f</b> (strict %.3f) · %s · %.2f s%s · %s"
            "%s</div>%s<img loading='lazy' src='%s'>%s</div>" % (
                grade, html.escape(test.folder, True), html.escape(cause, True), test.similarity,
                link(".svg"), html.escape(test.name), test.similarity, test.strict, html.escape(status),
                test.seconds, " · " + html.escape(test.tags) if test.tags else "", html.escape(cause),
                "<div class='note'>%s</div>" % html.escape(note) if note else "", ours, link(".ref.png"),
                difference))
    out.append("</body></html>")
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as page:
        page.write("\n".join(out) + "\n")


def main():
    args = parse_arguments()
    bin_folder = os.path.join(args.build, "bin")
    tools = {"svgflt": os.path.join(bin_folder, "svgflt"), "plugin": os.path.join(bin_folder, "libsvgflt.so"),
             "score": os.path.join(bin_folder, "conformance_score")}
    for tool in tools.values():
        if not os.path.isfile(tool):
            raise SystemExit("conformance: %s is missing; build it with `make conformance`" % tool)
    if not os.path.isdir(args.corpus):
        raise SystemExit("conformance: no corpus at %s (name it with --corpus or CORPUS=)" % args.corpus)
    tests = find_tests(os.path.abspath(args.corpus), args.only)
    if not tests:
        raise SystemExit("conformance: no SVG files with reference PNGs under %s" % args.corpus)
    listed = read_classification(args.classification)

    gallery = os.path.join(args.out, "gallery")
    pictures = os.path.join(gallery, "img")
    os.makedirs(pictures, exist_ok=True)
    started = time.monotonic()
    run_all(tests, tools, args, pictures)
    seconds = time.monotonic() - started

    write_csv(os.path.join(args.out, "results.csv"), tests)
    write_summary(os.path.join(args.out, "summary.md"), tests, args, listed, seconds)
    write_gallery(gallery, tests, listed, args)
    if args.update_classification:
        if args.only or args.mode != "toolkit":
            raise SystemExit("conformance: update the classification from a whole toolkit-mode run only")
        write_classification(args.classification, tests, listed)
    print("conformance: %s, %s, %s" % (os.path.join(args.out, "summary.md"), os.path.join(args.out, "results.csv"),
                                       os.path.join(gallery, "index.html")), file=sys.stderr)


if __name__ == "__main__":
    main()
