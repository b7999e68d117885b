// The page's zip writer on its own, under Node: what it writes is read back
// by Python's zipfile, entry by entry.
'use strict';

const assert = require('node:assert/strict');
const { test } = require('node:test');
const { crc32, newZip, zipAdd, zipFinish, zipFits } = require('../../web/zip.js');
const { readZip } = require('./harness.js');

const utf8 = (text) => new TextEncoder().encode(text);

test('crc32 gives the standard check values, in one piece or in parts', () => {
  const cases = [
    ['', 0x00000000],
    ['a', 0xe8b7be43],
    ['abc', 0x352441c2],
    ['123456789', 0xcbf43926],
    ['The quick brown fox jumps over the lazy dog', 0x414fa339],
  ];
  for (const [text, expected] of cases) {
    assert.equal(crc32(utf8(text)), expected, text);
    const half = Math.floor(text.length / 2);
    assert.equal(crc32(utf8(text.slice(half)), crc32(utf8(text.slice(0, half)))), expected, `${text} in two parts`);
  }
});

// 1996-07-05 17:22:24 as a DOS stamp: date word high, time word low.
const STAMP = ((1996 - 1980) << 25 | 7 << 21 | 5 << 16 | 17 << 11 | 22 << 5 | 12) >>> 0;

function entry(fields) {
  const data = fields.data || [];
  const size = data.reduce((sum, part) => sum + part.length, 0);
  const all = new Uint8Array(size);
  let at = 0;
  for (const part of data) {
    all.set(part, at);
    at += part.length;
  }
  return {
    record: { path: utf8(fields.path), comment: utf8(fields.comment || ''), dosStamp: STAMP, crc: crc32(all), size,
      attributes: fields.attributes || 0, directory: !!fields.directory, text: !!fields.text },
    data,
  };
}

test('every kind of entry reads back in Python zipfile exactly as written', () => {
  const cases = [
    { path: 'README.TXT', data: [utf8('line one\nline two\n')], text: true, attributes: 0x20 },
    { path: 'DOC/', directory: true },
    { path: 'DOC/MANUAL.BIN', data: [new Uint8Array([0, 1, 2, 255]), new Uint8Array(70000).fill(7)], attributes: 0x01 },
    { path: 'EMPTY.DAT', data: [] },
    { path: 'PŘÍLIŠ/ŽLUŤOUČK.TXT', data: [utf8('kůň\n')], comment: 'komentář\n' },
    { path: 'HIDDEN.SYS', data: [utf8('x')], attributes: 0x27 },
  ];
  const zip = newZip();
  for (const fields of cases) {
    const { record, data } = entry(fields);
    zipAdd(zip, record, data);
  }
  const read = readZip(Buffer.concat(zipFinish(zip, utf8('archive comment: ěščř'))));
  assert.equal(read.bad, null);
  assert.equal(read.comment, 'archive comment: ěščř');
  assert.equal(read.entries.length, cases.length);
  cases.forEach((fields, i) => {
    const got = read.entries[i];
    const bytes = Buffer.concat((fields.data || []).map((part) => Buffer.from(part)));
    assert.equal(got.name, fields.path);
    assert.deepEqual(Buffer.from(got.data, 'base64'), bytes, fields.path);
    assert.equal(got.size, bytes.length);
    assert.equal(got.crc, crc32(bytes));
    assert.deepEqual(got.date_time, [1996, 7, 5, 17, 22, 24]);
    assert.equal(got.compress_type, 0);
    assert.equal(got.create_system, 0, 'made by MS-DOS, so the attributes are DOS attributes');
    assert.equal(got.external_attr, (fields.attributes || 0) | (fields.directory ? 0x10 : 0));
    assert.equal(got.is_dir, !!fields.directory);
    assert.equal(got.comment, fields.comment || '');
  });
});

test('zipFits holds a zip to 65535 entries and 4 GiB', () => {
  const one = (size) => ({ path: utf8('A'), comment: utf8(''), size });
  const cases = [
    [[one(10)], true],
    [Array.from({ length: 0xffff }, () => one(0)), true],
    [Array.from({ length: 0x10000 }, () => one(0)), false],
    [[one(0xffffffff - 22 - 76 - 2)], true],
    [[one(0xffffffff - 22 - 76 - 1)], false],
    [[one(0x80000000), one(0x80000000)], false],
  ];
  for (const [entries, fits] of cases) assert.equal(zipFits(entries), fits, `${entries.length} entries of ${entries[0].size}`);
});

test('zipAdd refuses an entry that would carry the zip past 4 GiB', () => {
  const zip = newZip();
  zip.offset = 0xffffffff - 40;
  const { record } = entry({ path: 'BIG.BIN', data: [new Uint8Array(10)] });
  assert.throws(() => zipAdd(zip, record, []), /4 GiB/);
});
