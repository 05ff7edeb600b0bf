#!/usr/bin/env node
// Regenerates src/pages/montserrat_font_tables.cpp: the device font's line
// heights, glyph set, advances, kerning classes and kerning matrices at 14, 18,
// 24 and 34 px, taken from the same converter and font files the device
// firmware's font was built from.
//
// To regenerate (needs node, npm and the npm registry):
//     node tools/font_metrics/generate_montserrat_tables.js
// It installs the pinned packages below into a temporary folder, converts each
// size, checks the tables' shape and rewrites the generated source. The build
// never runs this; the generated source is committed.
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const PACKAGES = [
  'lv_font_conv@1.5.3',
  'typeface-montserrat@1.1.13',
  '@fortawesome/fontawesome-free@5.15.4',
];
const SIZES = [14, 18, 24, 34];
const TEXT_RANGES = '0x20-0x7E,0xB0,0x2022';
const SOLID_SYMBOLS = [
  '0xF001', '0xF008', '0xF00B-0xF00D', '0xF011', '0xF013', '0xF015', '0xF019', '0xF01C',
  '0xF021', '0xF026-0xF028', '0xF03E', '0xF043', '0xF048', '0xF04B-0xF04D', '0xF051-0xF054',
  '0xF067', '0xF068', '0xF06E', '0xF070', '0xF071', '0xF074', '0xF077-0xF079', '0xF07B',
  '0xF093', '0xF095', '0xF0C4', '0xF0C5', '0xF0C7', '0xF0C9', '0xF0E0', '0xF0E7', '0xF0EA',
  '0xF0F3', '0xF11C', '0xF124', '0xF15B', '0xF1EB', '0xF240-0xF244', '0xF2ED', '0xF304',
  '0xF55A', '0xF7C2',
].join(',');
const BRAND_SYMBOLS = '0xF287,0xF293';
// The "return" symbol is in none of the font files: the firmware's font carries
// it with these advances (1/16 px) and no kerning.
const EXTRA_GLYPH = { codePoint: 0xF8A2, advances: { 14: 225, 18: 290, 24: 386, 34: 547 } };
const GLYPH_COUNT = 157;
const LEFT_CLASSES = 61;
const RIGHT_CLASSES = 49;

const repoRoot = path.resolve(__dirname, '..', '..');
const outputPath = path.join(repoRoot, 'src', 'pages', 'montserrat_font_tables.cpp');

function fail(message) {
  console.error(`generate_montserrat_tables: ${message}`);
  process.exit(1);
}

function install(dir) {
  execFileSync('npm', ['init', '-y'], { cwd: dir, stdio: 'ignore' });
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--ignore-scripts', ...PACKAGES], {
    cwd: dir,
    stdio: 'inherit',
  });
}

function convert(dir, size) {
  const modules = path.join(dir, 'node_modules');
  const webfonts = path.join(modules, '@fortawesome', 'fontawesome-free', 'webfonts');
  const output = path.join(dir, `montserrat_${size}.c`);
  execFileSync(process.execPath, [
    path.join(modules, 'lv_font_conv', 'lv_font_conv.js'),
    '--size', String(size), '--bpp', '4', '--no-compress', '--no-prefilter',
    '--force-fast-kern-format', '--format', 'lvgl', '-o', output,
    '--font', path.join(modules, 'typeface-montserrat', 'files', 'montserrat-latin-500.woff'),
    '-r', TEXT_RANGES,
    '--font', path.join(webfonts, 'fa-solid-900.woff'), '-r', SOLID_SYMBOLS,
    '--font', path.join(webfonts, 'fa-brands-400.woff'), '-r', BRAND_SYMBOLS,
  ], { stdio: 'inherit' });
  return fs.readFileSync(output, 'utf8');
}

function arrayBody(source, name) {
  const match = source.match(new RegExp(`\\b${name}\\[\\]\\s*=\\s*\\{([\\s\\S]*?)\\};`));
  if (!match) fail(`no array ${name} in the converter's output`);
  return match[1].replace(/\/\*[\s\S]*?\*\//g, '');
}

function numbers(body) {
  return body.split(',').map((s) => s.trim()).filter((s) => s.length > 0).map((s) => {
    const n = Number(s);
    if (!Number.isInteger(n)) fail(`not an integer: ${s}`);
    return n;
  });
}

function field(text, name) {
  const match = text.match(new RegExp(`\\.${name}\\s*=\\s*(-?\\w+)`));
  if (!match) fail(`no field ${name} in the converter's output`);
  return match[1];
}

// Glyph id 0 is reserved by the converter; our glyph index is id - 1.
function parse(source, size) {
  const lineHeight = Number(field(source, 'line_height'));
  if (Number(field(source, 'kern_scale')) !== 16) fail(`size ${size}: kerning is not in 1/16 px`);

  const advances = [...arrayBody(source, 'glyph_dsc').matchAll(/\.adv_w\s*=\s*(\d+)/g)]
    .map((m) => Number(m[1])).slice(1);

  const codePoints = new Array(advances.length).fill(-1);
  const cmaps = arrayBody(source, 'cmaps').split(/\}\s*,?\s*\{/);
  for (const cmap of cmaps) {
    const start = Number(field(cmap, 'range_start'));
    const firstId = Number(field(cmap, 'glyph_id_start'));
    const type = field(cmap, 'type');
    const list = field(cmap, 'unicode_list');
    if (type === 'LV_FONT_FMT_TXT_CMAP_FORMAT0_TINY') {
      const length = Number(field(cmap, 'range_length'));
      for (let i = 0; i < length; ++i) codePoints[firstId - 1 + i] = start + i;
    } else if (type === 'LV_FONT_FMT_TXT_CMAP_SPARSE_TINY') {
      numbers(arrayBody(source, list)).forEach((offset, i) => {
        codePoints[firstId - 1 + i] = start + offset;
      });
    } else {
      fail(`size ${size}: unexpected character map type ${type}`);
    }
  }
  if (codePoints.includes(-1)) fail(`size ${size}: a glyph has no code point`);

  const leftClasses = numbers(arrayBody(source, 'kern_left_class_mapping')).slice(1);
  const rightClasses = numbers(arrayBody(source, 'kern_right_class_mapping')).slice(1);
  const kerning = numbers(arrayBody(source, 'kern_class_values'));
  const leftCount = Number(field(source, 'left_class_cnt'));
  const rightCount = Number(field(source, 'right_class_cnt'));

  codePoints.push(EXTRA_GLYPH.codePoint);
  advances.push(EXTRA_GLYPH.advances[size]);
  leftClasses.push(0);
  rightClasses.push(0);

  const font = { size, lineHeight, codePoints, advances, leftClasses, rightClasses, rightCount, kerning };
  check(font, leftCount);
  return font;
}

function check(font, leftCount) {
  const where = `size ${font.size}`;
  for (const key of ['codePoints', 'advances', 'leftClasses', 'rightClasses']) {
    if (font[key].length !== GLYPH_COUNT) fail(`${where}: ${font[key].length} ${key}, not ${GLYPH_COUNT}`);
  }
  for (let i = 1; i < GLYPH_COUNT; ++i) {
    if (font.codePoints[i] <= font.codePoints[i - 1]) fail(`${where}: code points not ascending`);
  }
  if (leftCount !== LEFT_CLASSES || font.rightCount !== RIGHT_CLASSES) {
    fail(`${where}: ${leftCount} x ${font.rightCount} kerning classes`);
  }
  if (font.kerning.length !== LEFT_CLASSES * RIGHT_CLASSES) fail(`${where}: kerning matrix size`);
  if (Math.max(...font.leftClasses) > LEFT_CLASSES || Math.max(...font.rightClasses) > RIGHT_CLASSES) {
    fail(`${where}: kerning class out of range`);
  }
  if (font.kerning.some((v) => v < -128 || v > 127)) fail(`${where}: kerning beyond 8 bits`);
  if (font.advances.some((v) => v < 0 || v > 0xFFFF)) fail(`${where}: advance beyond 16 bits`);
}

function rows(values, perRow, format) {
  const lines = [];
  for (let i = 0; i < values.length; i += perRow) {
    lines.push('    ' + values.slice(i, i + perRow).map(format).join(', ') + ',');
  }
  return lines.join('\n');
}

const hex = (v) => '0x' + v.toString(16).toUpperCase().padStart(4, '0');
const dec = (v) => String(v);

function emit(fonts) {
  const parts = [];
  parts.push(`// Generated by tools/font_metrics/generate_montserrat_tables.js. Do not edit.
// clang-format off
#include "pages/montserrat_font_tables.h"

#include <cstdint>

namespace tarn::montserrat_tables {
namespace {
`);
  for (const f of fonts) {
    const s = f.size;
    parts.push(`constexpr uint32_t kCodePoints${s}[${GLYPH_COUNT}] = {
${rows(f.codePoints, 8, hex)}
};
constexpr uint16_t kAdvances${s}[${GLYPH_COUNT}] = {
${rows(f.advances, 12, dec)}
};
constexpr uint8_t kLeftClasses${s}[${GLYPH_COUNT}] = {
${rows(f.leftClasses, 16, dec)}
};
constexpr uint8_t kRightClasses${s}[${GLYPH_COUNT}] = {
${rows(f.rightClasses, 16, dec)}
};
constexpr int8_t kKerning${s}[${f.kerning.length}] = {
${rows(f.kerning, RIGHT_CLASSES, dec)}
};
`);
  }
  parts.push(`}  // namespace
`);
  for (const f of fonts) {
    const s = f.size;
    parts.push(`
constinit const MontserratFontData size${s}{
    ${f.lineHeight}, kCodePoints${s}, kAdvances${s}, kLeftClasses${s}, kRightClasses${s}, ${f.rightCount}, kKerning${s},
};
`);
  }
  parts.push(`
}  // namespace tarn::montserrat_tables
`);
  return parts.join('');
}

function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'montserrat-tables-'));
  try {
    install(dir);
    const fonts = SIZES.map((size) => parse(convert(dir, size), size));
    fs.writeFileSync(outputPath, emit(fonts));
    console.log(`wrote ${path.relative(repoRoot, outputPath)}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main();
