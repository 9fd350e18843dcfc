// Font discovery for the typst command: the folders the compiler is given,
// and the family names of the font files in them, read from each file's
// name table and shortened the way the compiler names families (style
// words such as "Bold" or "Condensed" trimmed off the end).
'use strict';

const fs = require('fs');
const path = require('path');

const kSystemFontDirs = ['/usr/share/fonts', '/usr/local/share/fonts'];
const kFontExtensions = new Set(['.ttf', '.otf', '.ttc', '.otc']);

// Families the compiler carries inside itself.
const kEmbeddedFamilies = [
  'DejaVu Sans Mono',
  'Libertinus Serif',
  'New Computer Modern',
  'New Computer Modern Math',
];

// The folder holding the Atkinson Hyperlegible files of the npm package.
function atkinsonDir() {
  const manifest = require.resolve(
      '@expo-google-fonts/atkinson-hyperlegible/package.json');
  return path.dirname(manifest);
}

// The existing font folders, system folders first.
function fontDirs() {
  const dirs = [...kSystemFontDirs, atkinsonDir()];
  return dirs.filter((dir) => {
    try {
      return fs.statSync(dir).isDirectory();
    } catch {
      return false;
    }
  });
}

// Every font file below `dir`, in a stable order; unreadable folders are
// skipped.
function fontFiles(dir) {
  let entries;
  try {
    entries = fs.readdirSync(dir, {withFileTypes: true});
  } catch {
    return [];
  }
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const files = [];
  for (const entry of entries) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      files.push(...fontFiles(full));
    } else if (kFontExtensions.has(path.extname(entry.name).toLowerCase())) {
      files.push(full);
    }
  }
  return files;
}

// The offsets of the faces in a font file: one for a plain font, several
// for a collection.
function faceOffsets(data) {
  if (data.length >= 12 && data.toString('latin1', 0, 4) === 'ttcf') {
    const count = data.readUInt32BE(8);
    const offsets = [];
    for (let i = 0; i < count && 12 + 4 * i + 4 <= data.length; i++) {
      offsets.push(data.readUInt32BE(12 + 4 * i));
    }
    return offsets;
  }
  return [0];
}

function findTable(data, face, tag) {
  const count = data.readUInt16BE(face + 4);
  for (let i = 0; i < count; i++) {
    const record = face + 12 + 16 * i;
    if (data.toString('latin1', record, record + 4) === tag) {
      return {offset: data.readUInt32BE(record + 8),
              length: data.readUInt32BE(record + 12)};
    }
  }
  return null;
}

function decodeUtf16be(bytes) {
  const swapped = Buffer.from(bytes);
  swapped.swap16();
  return swapped.toString('utf16le');
}

// Mac Roman agrees with Latin-1 on ASCII, which is all that family names
// in that encoding use in practice.
function decodeMacRoman(bytes) {
  return bytes.toString('latin1');
}

// The first entry of the name table with this id that reads as text:
// Unicode and Windows Unicode entries, or Mac Roman ones.
function findName(data, face, nameId) {
  const table = findTable(data, face, 'name');
  if (!table) return null;
  const base = table.offset;
  const count = data.readUInt16BE(base + 2);
  const strings = base + data.readUInt16BE(base + 4);
  for (let i = 0; i < count; i++) {
    const record = base + 6 + 12 * i;
    const platform = data.readUInt16BE(record);
    const encoding = data.readUInt16BE(record + 2);
    if (data.readUInt16BE(record + 6) !== nameId) continue;
    const length = data.readUInt16BE(record + 8);
    const start = strings + data.readUInt16BE(record + 10);
    if (start + length > data.length) continue;
    const bytes = data.subarray(start, start + length);
    if (platform === 0 || (platform === 3 && (encoding === 1 ||
                                              encoding === 10))) {
      if (length % 2 === 0) return decodeUtf16be(bytes);
    } else if (platform === 1 && encoding === 0) {
      return decodeMacRoman(bytes);
    }
  }
  return null;
}

const kSeparators = [' ', '-', '_'];
const kModifiers = ['extra', 'ext', 'ex', 'x', 'semi', 'sem', 'sm', 'demi',
                    'dem', 'ultra'];
const kSuffixes = [
  'normal', 'italic', 'oblique', 'slanted', 'thin', 'th', 'hairline', 'light',
  'lt', 'regular', 'medium', 'med', 'md', 'bold', 'bd', 'demi', 'extb',
  'black', 'blk', 'bk', 'heavy', 'narrow', 'condensed', 'cond', 'cn', 'cd',
  'compressed', 'expanded', 'exp',
];

function stripAny(text, endings) {
  for (const ending of endings) {
    if (text.endsWith(ending)) return text.slice(0, text.length - ending.length);
  }
  return null;
}

// The family name without trailing style words ("Noto Sans Condensed
// ExtraBold" becomes "Noto Sans").
function typographicFamily(family) {
  family = family.trim().replace(/^\.+/, '');
  // Lower-case ASCII only, so that positions match the original text.
  let trimmed = family.replace(/[A-Z]/g, (c) => c.toLowerCase());
  let len = Infinity;
  while (trimmed.length < len) {
    len = trimmed.length;
    let t = trimmed;
    let shortened = false;
    for (let s = stripAny(t, kSuffixes); s !== null; s = stripAny(t, kSuffixes)) {
      shortened = true;
      t = s;
    }
    if (!shortened) break;
    const unseparated = stripAny(t, kSeparators);
    if (unseparated !== null) {
      trimmed = unseparated;
      t = unseparated;
    }
    const unmodified = stripAny(t, kModifiers);
    if (unmodified !== null) {
      const stripped = stripAny(unmodified, kSeparators);
      if (stripped !== null) trimmed = stripped;
    }
  }
  return family.slice(0, len);
}

// The family names found in the files below `dirs`, unsorted, with the
// compiler's own families; files that do not parse are skipped.
function candidateFamilies(dirs) {
  const families = new Set(kEmbeddedFamilies);
  for (const dir of dirs) {
    for (const file of fontFiles(dir)) {
      let data;
      try {
        data = fs.readFileSync(file);
      } catch {
        continue;
      }
      for (const face of faceOffsets(data)) {
        try {
          const family = findName(data, face, 1);
          if (family) families.add(typographicFamily(family));
        } catch {
          // A truncated or damaged file: not a usable font.
        }
      }
    }
  }
  families.delete('');
  return families;
}

module.exports = {fontDirs, candidateFamilies, typographicFamily};
