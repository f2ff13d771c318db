#!/usr/bin/env node
// Renders every layout fixture in headless Chromium and writes the boxes Chromium computed, which
// the C++ fixture test compares against our engine. Run only to regenerate `fixtures/expected.json`
// after changing `fixtures/cases.json`:
//
//   node ui/layout/tests/generate_fixtures.js [path/to/chromium]
//
// A fixture node is {"s": "<css declarations>", "c": [children]} and may instead be a measured leaf:
// {"text": [word widths...], "line": <line height>} (words are inline blocks with no font, so
// wrapping is exact) or {"aspect": [width, height]} (a canvas with that intrinsic size). Every node
// is a `position: relative` flex container with `box-sizing: border-box`, like our engine's nodes;
// each fixture's root sits in a 1000 px wide block.

'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const here = __dirname;
const cases = JSON.parse(fs.readFileSync(path.join(here, 'fixtures', 'cases.json'), 'utf8'));
const chromium = process.argv[2] || 'chromium';

const page = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
html { font-size: 16px; }
body { margin: 0; }
* { box-sizing: border-box; }
::-webkit-scrollbar { display: none; }
.case { display: block; position: relative; width: 1000px; }
.n { display: flex; position: relative; border: 0 solid #000; scrollbar-width: none; }
.t { display: block; position: relative; font-size: 0; line-height: 0; border: 0 solid #000; }
.t > span { display: inline-block; vertical-align: top; }
canvas.n { display: block; }
</style></head><body>
<script id="cases" type="application/json">${JSON.stringify(cases)}</script>
<script>
const cases = JSON.parse(document.getElementById('cases').textContent);
function build(spec) {
  let el;
  if (spec.aspect) {
    el = document.createElement('canvas');
    el.className = 'n';
    el.width = spec.aspect[0];
    el.height = spec.aspect[1];
  } else if (spec.text) {
    el = document.createElement('div');
    el.className = 't';
    for (const w of spec.text) {
      const word = document.createElement('span');
      word.style.width = w + 'px';
      word.style.height = spec.line + 'px';
      el.appendChild(word);
    }
  } else {
    el = document.createElement('div');
    el.className = 'n';
  }
  el.setAttribute('style', (el.getAttribute('style') || '') + (spec.s || ''));
  el.fixtureChildren = (spec.c || []).map(build);
  for (const child of el.fixtureChildren) el.appendChild(child);
  return el;
}
const roots = cases.map(c => {
  const wrapper = document.createElement('div');
  wrapper.className = 'case';
  const root = build(c.root);
  wrapper.appendChild(root);
  document.body.appendChild(wrapper);
  return root;
});
const round = v => Math.round(v * 10000) / 10000;
const out = {};
cases.forEach((c, i) => {
  const boxes = [];
  const walk = (el, parent) => {
    // Hidden subtrees have no boxes; our engine gives them empty ones at the origin.
    if (el.getClientRects().length === 0) {
      boxes.push([0, 0, 0, 0, 0, 0]);
      for (const child of el.fixtureChildren) walk(child, el);
      return;
    }
    const r = el.getBoundingClientRect();
    const p = parent.getBoundingClientRect();
    boxes.push([round(r.x - p.x), round(r.y - p.y), round(r.width), round(r.height),
                el.scrollWidth, el.scrollHeight]);
    for (const child of el.fixtureChildren) walk(child, el);
  };
  walk(roots[i], roots[i].parentElement);
  out[c.name] = boxes;
});
const result = document.createElement('script');
result.id = 'out';
result.type = 'application/json';
result.textContent = JSON.stringify(out);
document.body.appendChild(result);
</script></body></html>`;

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'layout-fixtures-'));
const file = path.join(dir, 'page.html');
fs.writeFileSync(file, page);
const dom = execFileSync(chromium, [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(dir, 'profile')}`,
  '--dump-dom', 'file://' + file,
], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024, stdio: ['ignore', 'pipe', 'ignore'] });
fs.rmSync(dir, { recursive: true, force: true });

const match = dom.match(/<script id="out" type="application\/json">([\s\S]*?)<\/script>/);
if (!match) {
  console.error('Chromium produced no results.');
  process.exit(1);
}
const results = JSON.parse(match[1]);
let text = '{\n';
const names = Object.keys(results);
names.forEach((name, i) => {
  text += `  ${JSON.stringify(name)}: [\n`;
  text += results[name].map(b => '    ' + JSON.stringify(b)).join(',\n');
  text += `\n  ]${i + 1 < names.length ? ',' : ''}\n`;
});
text += '}\n';
fs.writeFileSync(path.join(here, 'fixtures', 'expected.json'), text);
console.log(`Wrote ${names.length} fixtures.`);
