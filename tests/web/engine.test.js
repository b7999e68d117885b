// The page's engine under Node, through the glue's C interface as the
// worker calls it: the header records at their offsets, and each call's
// status and reason on good and bad archives packed by zuv.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');
const h = require('./harness.js');

const ENGINE = path.resolve(__dirname, '..', '..', process.env.ZEDEVU_WEB_ENGINE || 'build-web/engine/zedevu_engine.js');
const OK = 0, END = 1, FAILED = 2, FATAL = 3;
const READ_ERROR = 5, CRC_MISMATCH = 8, PASSWORD_NEEDED = 9;

let engine;
let tree;

before(async () => {
  engine = await require(ENGINE)();
  tree = h.makeTree({ 'A.TXT': 'alpha\nbeta\n', 'B.BIN': Buffer.from([0, 1, 2, 3, 250, 251]), 'C.TXT': 'gamma\n'.repeat(5000) });
});

after(() => fs.rmSync(tree, { recursive: true, force: true }));

// The file's bytes in the engine's memory and the password as a C text.
function open(bytes, password = '') {
  const data = engine._malloc(Math.max(bytes.length, 1));
  engine.HEAPU8.set(bytes, data);
  const key = engine._malloc(password.length + 1);
  engine.HEAPU8.set(Buffer.from(password + '\0', 'latin1'), key);
  const word = engine._web_open(data, bytes.length, key);
  return { word, free: () => { engine._web_close(); engine._free(data); engine._free(key); } };
}

const status = (word) => [word & 0xff, (word >>> 8) & 0xff];

function header(pointer) {
  const view = new DataView(engine.HEAPU8.buffer, pointer, 2596);
  const text = (at, length) => Buffer.from(engine.HEAPU8.subarray(pointer + at, pointer + at + length)).toString('latin1');
  return {
    stamp: view.getUint32(0, true), packed: view.getUint32(4, true), size: view.getUint32(8, true),
    crc: view.getUint32(12, true), method: view.getUint16(20, true), type: view.getUint16(22, true),
    attributes: view.getUint16(24, true), garbled: view.getUint8(30), name: text(36, view.getUint16(32, true)),
    comment: text(548, view.getUint16(34, true)),
  };
}

test('every header reads at its offsets, as the native listing has it', () => {
  const file = h.packFiles(tree, 'GOOD.EXE', ['--text-ext', '.TXT', '--member-comment', 'B.BIN=binary'], ['A.TXT', 'B.BIN', 'C.TXT']);
  const native = h.nativeListing(file).members;
  const reader = open(fs.readFileSync(file));
  assert.deepEqual(status(reader.word), [OK, 0]);
  assert.equal(engine._web_self_extracting(), 1);
  assert.equal(header(engine._web_main_header()).name, 'GOOD.EXE');
  const got = [];
  let word;
  while (status(word = engine._web_next_member())[0] === OK) got.push(header(engine._web_member()));
  assert.deepEqual(status(word), [END, 0]);
  assert.deepEqual(got.map((m) => [m.name, String(m.size), String(m.packed), m.crc.toString(16).toUpperCase().padStart(8, '0'),
    String(m.method), m.type === 1 ? 'T' : 'B']),
  native.map((m) => [m.name, m.size, m.packed, m.crc, m.method, m.type]));
  assert.deepEqual(got.map((m) => m.comment), ['', 'binary\n', '']);
  reader.free();
});

test('test and extract give each member\'s result, and the extracted bytes are the packed ones', () => {
  const file = h.packFiles(tree, 'SECRET.EXE', ['--password', 'abc'], ['A.TXT', 'B.BIN']);
  const bytes = fs.readFileSync(file);
  const cases = [
    { password: '', expected: [[FAILED, PASSWORD_NEEDED], [FAILED, PASSWORD_NEEDED]] },
    { password: 'abc', expected: [[OK, 0], [OK, 0]] },
    { password: 'abd', expected: [[FAILED, CRC_MISMATCH], [FAILED, CRC_MISMATCH]] },
  ];
  for (const c of cases) {
    const reader = open(bytes, c.password);
    const results = [];
    for (const name of ['A.TXT', 'B.BIN']) {
      assert.deepEqual(status(engine._web_next_member()), [OK, 0]);
      const taken = [];
      engine.takeBytes = (view) => taken.push(Buffer.from(view)) > 0;
      const word = engine._web_extract_member();
      results.push(status(word));
      if (status(word)[0] === OK) assert.deepEqual(Buffer.concat(taken), fs.readFileSync(path.join(tree, name)), name);
    }
    engine.takeBytes = null;
    assert.deepEqual(results, c.expected, `password "${c.password}"`);
    reader.free();
  }
});

test('a file cut inside a member gives that member a read error, and the reader ends', () => {
  const whole = fs.readFileSync(h.packFiles(tree, 'CUT.EXE', ['--text-ext', '.TXT'], ['A.TXT', 'C.TXT']));
  const reader = open(whole.subarray(0, whole.length - 20));
  assert.deepEqual(status(engine._web_next_member()), [OK, 0]);
  assert.deepEqual(status(engine._web_test_member()), [OK, 0]);
  assert.deepEqual(status(engine._web_next_member()), [OK, 0]);
  assert.deepEqual(status(engine._web_test_member()), [FATAL, READ_ERROR]);
  assert.deepEqual(status(engine._web_next_member()), [FATAL, READ_ERROR]);
  reader.free();
});

test('the engine beats once per block of 26624 decoded bytes, the last one short', () => {
  const file = h.packFiles(tree, 'BEAT.EXE', ['--text-ext', '.TXT'], ['C.TXT']);
  const reader = open(fs.readFileSync(file));
  let beats = 0;
  engine.progress = () => beats++;
  assert.deepEqual(status(engine._web_next_member()), [OK, 0]);
  assert.deepEqual(status(engine._web_test_member()), [OK, 0]);
  engine.progress = null;
  assert.equal(beats, Math.ceil(30000 / 26624));
  reader.free();
});

// Bytes changed at positions an LCG picks from seed, and cut at the end for
// some seeds, the same on every run.
function mutated(bytes, seed) {
  let x = seed >>> 0;
  const next = () => (x = (Math.imul(x, 1103515245) + 12345) >>> 0);
  const copy = Buffer.from(bytes);
  for (let flips = 1 + (next() >>> 29); flips > 0; flips--) copy[next() % copy.length] ^= 1 << (next() >>> 29);
  return seed % 5 === 0 ? copy.subarray(0, next() % copy.length) : copy;
}

test('damaged archives give a status from every call, never a trap or a hang', () => {
  const file = h.packFiles(tree, 'FUZZ.EXE', ['--text-ext', '.TXT', '--password', 'k', '--seal', 'S', '--archive-only'],
    ['A.TXT', 'B.BIN', 'C.TXT']);
  const bytes = fs.readFileSync(file);
  const statuses = new Set([OK, END, FAILED, FATAL]);
  for (let seed = 1; seed <= 300; seed++) {
    for (const password of ['', 'k']) {
      const reader = open(mutated(bytes, seed), password);
      const words = [reader.word, engine._web_check_envelope()];
      engine.takeBytes = () => true;
      for (let member = 0; member < 10 && status(words[words.length - 1])[0] !== FATAL; member++) {
        const next = engine._web_next_member();
        words.push(next);
        if (status(next)[0] !== OK) break;
        words.push(engine._web_test_member(), engine._web_extract_member());
      }
      engine.takeBytes = null;
      for (const word of words) assert.ok(statuses.has(status(word)[0]), `seed ${seed}: status word ${word}`);
      reader.free();
    }
  }
});
