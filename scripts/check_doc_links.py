#!/usr/bin/env python3
# Checks that every relative link of the Markdown files resolves: the file
# exists, and an anchor names a heading of that file (GitHub's slugs).
import os, re, sys
root = sys.argv[1] if len(sys.argv) > 1 else '.'
def slugs(path):
    out, fence, seen = set(), False, {}
    for line in open(path, encoding='utf-8'):
        if line.lstrip().startswith('```'):
            fence = not fence
        m = None if fence else re.match(r'^(#{1,6}) (.*)', line)
        if m:
            s = m.group(2).strip().lower()
            s = re.sub(r'[^\w\- ]', '', s).replace(' ', '-')
            n = seen.get(s, 0); seen[s] = n + 1
            out.add(s if n == 0 else f'{s}-{n}')
    return out
bad = 0
files = [os.path.join(d, f) for d, _, fs in os.walk(root) if '/.git' not in d and '/build' not in d
         for f in fs if f.endswith('.md')]
for md in files:
    text, fence, lines = open(md, encoding='utf-8').read(), False, []
    for line in text.split('\n'):
        if line.lstrip().startswith('```'): fence = not fence; continue
        if not fence: lines.append(re.sub(r'`[^`]*`', '', line))
    for target in re.findall(r'\]\(([^)\s]+)\)', '\n'.join(lines)):
        if re.match(r'^[a-z]+:', target): continue
        path, _, anchor = target.partition('#')
        dest = os.path.normpath(os.path.join(os.path.dirname(md), path)) if path else md
        if not os.path.exists(dest):
            print(f'{md}: {target}: no such file'); bad += 1
        elif anchor and dest.endswith('.md') and anchor not in slugs(dest):
            print(f'{md}: {target}: no such heading'); bad += 1
print(f'{len(files)} files, {bad} broken links')
sys.exit(1 if bad else 0)
