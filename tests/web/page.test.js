// The page in a real browser: archives packed by zuv at test time, opened
// from file:// in headless chromium, the table compared with the native
// zedevu's listing of the same file, tests run, and the downloaded bytes
// compared with the packed files and with what zedevu extracts.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const h = require('./harness.js');

// Bytes that do not compress, the same on every run.
function noise(length, seed) {
  const bytes = Buffer.alloc(length);
  let x = seed >>> 0;
  for (let i = 0; i < length; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

const BIG_TEXT = Array.from({ length: 6000 }, (_, i) => `line ${i}: the quick brown fox jumps over the lazy dog ${i % 97}\n`).join('');
const FILES = {
  'README.TXT': 'ZEDEVU test archive\nsecond line: žluťoučký kůň\n',
  'DATA.BIN': noise(70000, 1),
  'DOC/': null,
  'DOC/MANUAL.TXT': 'manual\n',
  'EMPTY.DAT': '',
  'PŘÍLIŠ.TXT': 'žluťoučký kůň\n',
  'RO.BIN': noise(3000, 2),
  'BIG.TXT': BIG_TEXT,
};
// Inputs in the order zuv stores them; BIG.TXT last, so that a cut near
// the end falls inside its data.
const INPUTS = ['README.TXT', 'DATA.BIN', 'DOC', 'EMPTY.DAT', 'PŘÍLIŠ.TXT', 'RO.BIN', 'BIG.TXT'];
// The table's paths for those inputs, in archive order.
const PATHS = ['README.TXT', 'DATA.BIN', 'DOC/', 'DOC/MANUAL.TXT', 'EMPTY.DAT', 'PŘÍLIŠ.TXT', 'RO.BIN', 'BIG.TXT'];
const TEXT = ['--text-ext', '.TXT'];

// The archives the tests open, each packed on first use.
const ARCHIVES = {
  'M0.EXE': ['--method', '0', ...TEXT],
  'M1.EXE': ['--method', '1', ...TEXT],
  'M2.EXE': ['--method', '2', ...TEXT],
  'M3.EXE': ['--method', '3', ...TEXT],
  'PLAIN.ZUV': ['--archive-only', ...TEXT],
  'SLASH.EXE': ['--forward-slashes', ...TEXT],
  'UNIX.EXE': ['--host', '2', ...TEXT],
  'NOTES.EXE': ['--comment', 'Archive comment\nsecond line', '--member-comment', 'README.TXT=About the archive', ...TEXT],
  'SECRET.EXE': ['--password', 'Tajne7', ...TEXT],
  'SEALED.EXE': ['--seal', 'Firma XY, 1996', ...TEXT],
};

let browser;
let tree;
const packed = {};

function archive(name) {
  if (!packed[name]) packed[name] = h.packFiles(tree, name, ARCHIVES[name], INPUTS);
  return packed[name];
}

function sourceBytes(tablePath) {
  return fs.readFileSync(path.join(tree, tablePath));
}

before(async () => {
  tree = h.makeTree(FILES);
  fs.chmodSync(path.join(tree, 'RO.BIN'), 0o444);
  browser = await h.startBrowser();
});

after(async () => {
  if (browser) await h.stopBrowser(browser);
  if (tree) fs.rmSync(tree, { recursive: true, force: true });
});

// The page's row as the native verbose listing has it: the same columns,
// the date from its third character, the type as marks.
function asNativeRow(row) {
  const marks = row.marks.split(' ');
  return {
    name: row.path.replace(/\/$/, '').replace(/\//g, '\\'), size: row.size, packed: row.packed, ratio: row.ratio,
    date: row.date.slice(2), crc: row.crc, attributes: row.attributes,
    type: marks.includes('directory') ? 'D' : marks.includes('text') ? 'T' : 'B', method: row.method,
    garbled: marks.includes('garbled'),
  };
}

function nativeRow(member) {
  const { name, size, packed, ratio, date, crc, attributes, type, method, garbled } = member;
  return { name, size, packed, ratio, date, crc, attributes, type, method, garbled };
}

describe('Listing and testing', () => {
  // Names from another system than DOS lose bit 7, as the extractor reads
  // them; the native listing still says what they are.
  const cases = [
    { name: 'stored members', file: 'M0.EXE' },
    { name: 'method 1', file: 'M1.EXE' },
    { name: 'method 2', file: 'M2.EXE' },
    { name: 'method 3', file: 'M3.EXE' },
    { name: 'a plain archive', file: 'PLAIN.ZUV' },
    { name: 'forward slashes in paths', file: 'SLASH.EXE' },
    { name: 'members from UNIX', file: 'UNIX.EXE', masked: true },
    { name: 'comments', file: 'NOTES.EXE' },
  ];
  for (const c of cases) {
    test(`${c.name}: the table is the native listing, and every member tests OK`, async () => {
      const file = archive(c.file);
      const page = await h.openArchive(browser, file);
      const rows = await h.tableRows(page);
      if (!c.masked) assert.deepEqual(rows.map((row) => row.path), PATHS);
      const native = h.nativeListing(file);
      assert.equal(native.status, 0, native.output);
      assert.deepEqual(rows.map(asNativeRow), native.members.map(nativeRow));
      assert.equal(await h.textOf(page, '#message'), `${PATHS.length} members listed.`);
      await h.clickAndWait(page, '#test-all');
      assert.deepEqual((await h.tableRows(page)).map((row) => row.result), PATHS.map(() => 'OK'));
      assert.equal(await h.textOf(page, '#message'), `Tested ${PATHS.length} members: ${PATHS.length} OK, 0 failed.`);
      assert.deepEqual(page.errors, []);
      await h.closePage(page);
    });
  }

  test('the archive facts: kind, creation date, seal and comment', async () => {
    const cases = [
      { file: archive('NOTES.EXE'), kind: /^self-extracting file: a DOS program of \d+ bytes, then the archive$/,
        comment: 'Archive comment\nsecond line\n' },
      { file: archive('PLAIN.ZUV'), kind: /^plain archive$/, comment: '(none)' },
    ];
    for (const c of cases) {
      const page = await h.openArchive(browser, c.file);
      assert.match(await h.textOf(page, '#fact-kind'), c.kind);
      assert.equal(await h.textOf(page, '#fact-created'), h.FIXTURE_STAMP_TEXT);
      assert.equal(await h.textOf(page, '#fact-seal'), 'not sealed');
      assert.equal(await h.textOf(page, '#fact-comment'), c.comment);
      await h.closePage(page);
    }
  });

  test('member comments are shown under their paths', async () => {
    const page = await h.openArchive(browser, archive('NOTES.EXE'));
    const rows = await h.tableRows(page);
    assert.deepEqual(rows.map((row) => row.comment), PATHS.map((p) => (p === 'README.TXT' ? 'About the archive\n' : '')));
    assert.deepEqual(rows.map((row) => row.marks.includes('comment')), PATHS.map((p) => p === 'README.TXT'));
    await h.closePage(page);
  });

  test('another code page shows the names as the native extractor converts them with it', async () => {
    const file = archive('M1.EXE');
    const page = await h.openArchive(browser, file);
    for (const codePage of ['437', '866', '852']) {
      await page.select('#codepage', codePage);
      const shown = (await h.tableRows(page)).map((row) => row.path.replace(/\/$/, '').replace(/\//g, '\\'));
      const native = h.run(h.ZEDEVU, [file, '-v'], { env: { ...process.env, TZ: 'UTC', ZEDEVU_CODEPAGE: codePage } });
      const listed = native.stdout.toString('utf8');
      for (const name of shown) assert.ok(listed.includes(`\n${name}`), `${codePage}: ${name} not in\n${listed}`);
    }
    await h.closePage(page);
  });
});

describe('Downloads', () => {
  // zedevu's extraction of the same archive, for text with CR LF.
  let extracted;
  before(() => {
    extracted = h.temporaryDirectory('native');
    const result = h.run(h.ZEDEVU, [archive('M1.EXE'), '-y', extracted + '/']);
    assert.equal(result.status, 0, result.stdout.toString());
  });
  after(() => fs.rmSync(extracted, { recursive: true, force: true }));

  const cases = [
    { member: 'README.TXT', crlf: false, name: 'README.TXT', expected: () => sourceBytes('README.TXT') },
    { member: 'README.TXT', crlf: true, name: 'README.TXT', expected: () => fs.readFileSync(path.join(extracted, 'README.TXT')) },
    { member: 'BIG.TXT', crlf: true, name: 'BIG.TXT', expected: () => h.withCrLf(sourceBytes('BIG.TXT')) },
    { member: 'BIG.TXT', crlf: false, name: 'BIG.TXT', expected: () => sourceBytes('BIG.TXT') },
    { member: 'DATA.BIN', crlf: true, name: 'DATA.BIN', expected: () => sourceBytes('DATA.BIN') },
    { member: 'DOC/MANUAL.TXT', crlf: false, name: 'MANUAL.TXT', expected: () => sourceBytes('DOC/MANUAL.TXT') },
    { member: 'EMPTY.DAT', crlf: false, name: 'EMPTY.DAT', expected: () => Buffer.alloc(0) },
    { member: 'PŘÍLIŠ.TXT', crlf: false, name: 'PŘÍLIŠ.TXT', expected: () => sourceBytes('PŘÍLIŠ.TXT') },
  ];
  for (const c of cases) {
    test(`saving ${c.member}${c.crlf ? ' with CR LF' : ''} gives its bytes`, async () => {
      const page = await h.openArchive(browser, archive('M1.EXE'));
      if (c.crlf) await page.click('#crlf');
      const index = PATHS.indexOf(c.member);
      await h.clickAndWait(page, `#rows tr[data-index="${index}"] button.save`);
      const download = await h.nextDownload(page);
      assert.equal(download.name, c.name);
      assert.deepEqual(download.bytes, c.expected());
      assert.equal((await h.tableRows(page))[index].result, 'OK');
      await h.closePage(page);
    });
  }

  test('BIG.TXT with CR LF is what zedevu writes', () => {
    assert.deepEqual(fs.readFileSync(path.join(extracted, 'BIG.TXT')), h.withCrLf(sourceBytes('BIG.TXT')));
  });

  test('text from UNIX loses bit 7 as zedevu writes it', async () => {
    const unix = h.temporaryDirectory('unix');
    const native = h.run(h.ZEDEVU, [archive('UNIX.EXE'), '-y', unix + '/', 'README.TXT']);
    assert.equal(native.status, 0, native.stdout.toString());
    const page = await h.openArchive(browser, archive('UNIX.EXE'));
    await page.click('#crlf');
    await h.clickAndWait(page, `#rows tr[data-index="${PATHS.indexOf('README.TXT')}"] button.save`);
    const download = await h.nextDownload(page);
    const masked = Buffer.from(sourceBytes('README.TXT').map((b) => b & 0x7f));
    assert.deepEqual(download.bytes, h.withCrLf(masked));
    assert.deepEqual(download.bytes, fs.readFileSync(path.join(unix, 'README.TXT')));
    fs.rmSync(unix, { recursive: true, force: true });
    await h.closePage(page);
  });

  test('a directory has nothing to save', async () => {
    const page = await h.openArchive(browser, archive('M1.EXE'));
    assert.equal(await page.$eval(`#rows tr[data-index="${PATHS.indexOf('DOC/')}"] button.save`, (b) => b.disabled), true);
    await h.closePage(page);
  });

  // What every zip entry must hold for a member of the fixture tree.
  function checkZip(zip, paths, { comment = '' } = {}) {
    assert.equal(zip.bad, null);
    assert.equal(zip.comment, comment);
    assert.deepEqual(zip.entries.map((e) => e.name), paths);
    for (const e of zip.entries) {
      assert.deepEqual(e.date_time, [1996, 7, 5, 17, 22, 24], e.name);
      assert.equal(e.compress_type, 0, e.name);
      assert.equal(e.create_system, 0, e.name);
      const readOnly = e.name === 'RO.BIN' ? 0x01 : 0;
      assert.equal(e.external_attr, e.is_dir ? 0x10 | (e.external_attr & 0x20) : 0x20 | readOnly, e.name);
      if (!e.is_dir) assert.deepEqual(Buffer.from(e.data, 'base64'), sourceBytes(e.name), e.name);
    }
  }

  const zipCases = [
    { name: 'method 1', file: 'M1.EXE' },
    { name: 'stored members', file: 'M0.EXE' },
    { name: 'method 3', file: 'M3.EXE' },
    { name: 'a plain archive', file: 'PLAIN.ZUV' },
  ];
  for (const c of zipCases) {
    test(`Download all of ${c.name} is a zip that Python unpacks to the packed files`, async () => {
      const page = await h.openArchive(browser, archive(c.file, []));
      await h.clickAndWait(page, '#zip-all');
      const download = await h.nextDownload(page);
      assert.equal(download.name, c.file.replace(/\.[^.]*$/, '') + '.zip');
      checkZip(h.readZip(download.bytes), PATHS);
      assert.match(await h.textOf(page, '#message'), new RegExp(`^Zip with ${PATHS.length} members saved`));
      await h.closePage(page);
    });
  }

  test('the zip carries the archive comment and member comments', async () => {
    const page = await h.openArchive(browser, archive('NOTES.EXE'));
    await h.clickAndWait(page, '#zip-all');
    const zip = h.readZip((await h.nextDownload(page)).bytes);
    checkZip(zip, PATHS, { comment: 'Archive comment\nsecond line\n' });
    assert.deepEqual(zip.entries.map((e) => e.comment), PATHS.map((p) => (p === 'README.TXT' ? 'About the archive\n' : '')));
    await h.closePage(page);
  });

  test('Download selected holds just the selected members', async () => {
    const page = await h.openArchive(browser, archive('M1.EXE'));
    const chosen = ['DATA.BIN', 'DOC/MANUAL.TXT', 'BIG.TXT'];
    for (const p of chosen) await page.click(`#rows tr[data-index="${PATHS.indexOf(p)}"] input.pick`);
    assert.equal(await h.textOf(page, '#counts'), `${PATHS.length} members, ${PATHS.length} shown, 3 selected.`);
    await h.clickAndWait(page, '#zip-selected');
    checkZip(h.readZip((await h.nextDownload(page)).bytes), chosen);
    await h.closePage(page);
  });

  test('a zip with CR LF holds text as zedevu writes it, with its own CRC', async () => {
    const page = await h.openArchive(browser, archive('M1.EXE'));
    await page.click('#crlf');
    await h.clickAndWait(page, '#zip-all');
    const zip = h.readZip((await h.nextDownload(page)).bytes);
    assert.equal(zip.bad, null);
    for (const e of zip.entries.filter((entry) => !entry.is_dir)) {
      const expected = e.name.endsWith('.TXT') ? fs.readFileSync(path.join(extracted, ...e.name.split('/'))) : sourceBytes(e.name);
      assert.deepEqual(Buffer.from(e.data, 'base64'), expected, e.name);
    }
    await h.closePage(page);
  });
});

describe('Garbled members', () => {
  const file = () => archive('SECRET.EXE');
  const files = PATHS.filter((p) => !p.endsWith('/'));

  const cases = [
    { password: '', result: 'needs the password' },
    { password: 'Tajne7', result: 'OK' },
    { password: 'Tajne8', result: /wrong password\?\)$/ },
  ];
  for (const c of cases) {
    test(`Test all with ${c.password ? `the password ${c.password}` : 'no password'}`, async () => {
      const page = await h.openArchive(browser, file());
      const rows = await h.tableRows(page);
      assert.deepEqual(rows.filter((r) => r.marks.includes('garbled')).map((r) => r.path), files);
      if (c.password) await page.type('#password', c.password);
      await h.clickAndWait(page, '#test-all');
      for (const row of (await h.tableRows(page)).filter((r) => !r.path.endsWith('/'))) {
        if (row.path === 'EMPTY.DAT' && c.password) continue; // no data, so every password passes
        if (typeof c.result === 'string') assert.equal(row.result, c.result, row.path);
        else assert.match(row.result, c.result, row.path);
      }
      await h.closePage(page);
    });
  }

  test('with the right password a garbled member saves as packed; with a wrong one nothing is saved', async () => {
    const page = await h.openArchive(browser, file());
    const index = PATHS.indexOf('DATA.BIN');
    await page.type('#password', 'Tajne8');
    await h.clickAndWait(page, `#rows tr[data-index="${index}"] button.save`);
    assert.match(await h.textOf(page, '#message'), /^DATA\.BIN was not saved: .*wrong password\?\)\.$/);
    await page.$eval('#password', (input) => { input.value = ''; });
    await page.type('#password', 'Tajne7');
    await h.clickAndWait(page, `#rows tr[data-index="${index}"] button.save`);
    const download = await h.nextDownload(page);
    assert.deepEqual(download.bytes, sourceBytes('DATA.BIN'));
    assert.equal(page.downloads.size, 1);
    await h.closePage(page);
  });
});

describe('Seals', () => {
  test('an intact seal shows its signature', async () => {
    const page = await h.openArchive(browser, archive('SEALED.EXE'));
    assert.equal(await h.textOf(page, '#fact-seal'), 'sealed, and the seal holds. Signature: “Firma XY, 1996”');
    assert.equal(await page.evaluate(() => document.body.dataset.seal), 'intact');
    await h.closePage(page);
  });

  test('a changed byte in front of the archive breaks the seal, and the members still list and test', async () => {
    const sealed = fs.readFileSync(archive('SEALED.EXE'));
    const changed = Buffer.from(sealed);
    changed[0x200] ^= 0x01; // in the stub's code, which reading never looks at
    const file = path.join(tree, 'BROKEN.EXE');
    fs.writeFileSync(file, changed);
    const page = await h.openArchive(browser, file);
    assert.equal(await h.textOf(page, '#fact-seal'), 'sealed, but the SEAL IS BROKEN: the file is not as its maker sealed it.');
    assert.equal(await h.textOf(page, '#message'), 'The seal of this file is broken: it has been changed since it was sealed.');
    assert.equal(await page.evaluate(() => document.body.dataset.seal), 'broken');
    assert.deepEqual((await h.tableRows(page)).map((r) => r.path), PATHS);
    await h.clickAndWait(page, '#test-all');
    assert.deepEqual((await h.tableRows(page)).map((r) => r.result), PATHS.map(() => 'OK'));
    await h.closePage(page);
  });
});

describe('Bad input', () => {
  const notArchive = 'This file is not a ZUV archive: no archive header was found in its first 30000 bytes.';
  const cases = [
    { name: 'a text file', bytes: () => Buffer.from('hello, this is no archive\n') },
    { name: 'an empty file', bytes: () => Buffer.alloc(0) },
    { name: 'the DOS stub alone', bytes: () => {
      const whole = fs.readFileSync(archive('M1.EXE'));
      return whole.subarray(0, whole.indexOf(Buffer.from([0x60, 0xea])));
    } },
    { name: 'noise longer than the search', bytes: () => noise(40000, 3) },
  ];
  for (const c of cases) {
    test(`${c.name} is not taken for an archive`, async () => {
      const file = path.join(tree, 'BAD.BIN');
      fs.writeFileSync(file, c.bytes());
      const page = await h.openArchive(browser, file);
      assert.equal(await h.textOf(page, '#message'), notArchive);
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'not-archive');
      assert.equal(await page.$eval('#members', (e) => e.hidden), true);
      assert.deepEqual(page.errors, []);
      await h.closePage(page);
    });
  }

  test('a file cut inside the last member lists every header, and only that member fails', async () => {
    const whole = fs.readFileSync(archive('M1.EXE'));
    const file = path.join(tree, 'CUT.EXE');
    fs.writeFileSync(file, whole.subarray(0, whole.length - 200));
    const page = await h.openArchive(browser, file);
    assert.deepEqual((await h.tableRows(page)).map((r) => r.path), PATHS);
    assert.match(await h.textOf(page, '#message'), new RegExp(`^The archive is damaged after member ${PATHS.length} \\(`));
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'damaged');
    await h.clickAndWait(page, '#test-all');
    const results = (await h.tableRows(page)).map((r) => r.result);
    assert.deepEqual(results.slice(0, -1), PATHS.slice(0, -1).map(() => 'OK'));
    assert.notEqual(results[results.length - 1], 'OK');
    assert.notEqual(results[results.length - 1], '');
    await h.closePage(page);
  });

  test('a damaged header keeps the members in front of it shown', async () => {
    const whole = Buffer.from(fs.readFileSync(archive('M1.EXE')));
    const at = whole.indexOf(Buffer.from('DATA.BIN'));
    whole[at] = 'E'.charCodeAt(0);
    const file = path.join(tree, 'HEADER.EXE');
    fs.writeFileSync(file, whole);
    const page = await h.openArchive(browser, file);
    assert.deepEqual((await h.tableRows(page)).map((r) => r.path), ['README.TXT']);
    assert.equal(await h.textOf(page, '#message'),
      'The archive is damaged after member 1 (a header does not match its CRC). The members found up to the damage are shown.');
    await h.clickAndWait(page, '#test-all');
    assert.deepEqual((await h.tableRows(page)).map((r) => r.result), ['OK']);
    await h.closePage(page);
  });
});

describe('The page itself', () => {
  test('it says the file is never sent anywhere, and makes no request but for itself and its worker', async () => {
    const page = await h.openArchive(browser, archive('M1.EXE'));
    assert.match(await h.textOf(page, '#privacy'), /never sends it anywhere/);
    await h.clickAndWait(page, '#test-all');
    await h.clickAndWait(page, '#zip-all');
    await h.nextDownload(page);
    const own = 'file://' + h.PAGE;
    assert.deepEqual(page.requests.filter((url) => url !== own && !url.startsWith('blob:')), []);
    assert.deepEqual(page.errors, []);
    await h.closePage(page);
  });

  // The values a column sorts by, from the shown text.
  const number = (text) => Number(text);
  const sortCases = [
    ['path', (r) => r.path.toUpperCase()],
    ['size', (r) => number(r.size)],
    ['packed', (r) => number(r.packed)],
    ['ratio', (r) => number(r.ratio)],
    ['method', (r) => number(r.method)],
    ['date', (r) => r.date],
    ['attributes', (r) => r.attributes],
    ['crc', (r) => parseInt(r.crc, 16)],
    ['marks', (r) => r.marks],
    ['result', (r) => r.result],
    ['index', (r) => r.index],
  ];
  test('every column sorts up, then down, ties in archive order', async () => {
    const page = await h.openArchive(browser, archive('M1.EXE'));
    await h.clickAndWait(page, '#test-all');
    const unsorted = await h.tableRows(page);
    for (const [key, value] of sortCases) {
      for (const direction of [1, -1]) {
        const expected = unsorted.slice().sort((a, b) => {
          const x = value(a), y = value(b);
          return (x < y ? -1 : x > y ? 1 : 0) * direction || a.index - b.index;
        }).map((r) => r.index);
        // A click on another column sorts by it up; a second click, down.
        await page.click(`th[data-key="${key}"] button`);
        assert.deepEqual((await h.tableRows(page)).map((r) => r.index), expected, `${key} ${direction}`);
        assert.equal(await page.$eval(`th[data-key="${key}"]`, (th) => th.getAttribute('aria-sort')),
          direction === 1 ? 'ascending' : 'descending');
      }
    }
    await h.closePage(page);
  });

  const filterCases = [
    ['TXT', ['README.TXT', 'DOC/MANUAL.TXT', 'PŘÍLIŠ.TXT', 'BIG.TXT']],
    ['*.BIN', ['DATA.BIN', 'RO.BIN']],
    ['doc/', ['DOC/', 'DOC/MANUAL.TXT']],
    ['příliš', ['PŘÍLIŠ.TXT']],
    ['?????.DAT', ['EMPTY.DAT']],
    ['NOTHING', []],
    ['', PATHS],
  ];
  test('the filter shows the paths that hold the text or match the pattern', async () => {
    const page = await h.openArchive(browser, archive('M1.EXE'));
    for (const [text, shown] of filterCases) {
      await page.$eval('#filter', (input) => { input.value = ''; });
      await page.type('#filter', text);
      if (!text) await page.$eval('#filter', (input) => input.dispatchEvent(new Event('input')));
      assert.deepEqual((await h.tableRows(page)).map((r) => r.path), shown, text);
      assert.equal(await h.textOf(page, '#counts'), `${PATHS.length} members, ${shown.length} shown, 0 selected.`);
    }
    await h.closePage(page);
  });

  test('everything works from the keyboard alone', async () => {
    const page = await h.openArchive(browser, archive('M1.EXE'));
    // Tab from the top of the page to a control; false when it is never reached.
    const tabTo = async (selector) => {
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press('Tab');
        if (await page.evaluate((s) => document.activeElement === document.querySelector(s), selector)) return true;
      }
      return false;
    };
    assert.ok(await tabTo('#file'), 'the file chooser');
    assert.ok(await tabTo('#password'), 'the password');
    assert.ok(await tabTo('#filter'), 'the filter');
    await page.keyboard.type('*.TXT');
    assert.deepEqual((await h.tableRows(page)).map((r) => r.path), ['README.TXT', 'DOC/MANUAL.TXT', 'PŘÍLIŠ.TXT', 'BIG.TXT']);
    assert.ok(await tabTo('th[data-key="size"] button'), 'a column to sort');
    await page.keyboard.press('Enter');
    assert.deepEqual((await h.tableRows(page)).map((r) => r.path), ['DOC/MANUAL.TXT', 'PŘÍLIŠ.TXT', 'README.TXT', 'BIG.TXT']);
    assert.ok(await tabTo('#test-all'), 'Test all');
    await page.keyboard.press('Enter');
    await h.idle(page);
    assert.deepEqual((await h.tableRows(page)).map((r) => r.result), ['OK', 'OK', 'OK', 'OK']);
    assert.ok(await tabTo(`#rows tr[data-index="${PATHS.indexOf('README.TXT')}"] input.pick`), 'a row to select');
    await page.keyboard.press('Space');
    assert.ok(await tabTo('#zip-selected'), 'Download selected');
    await page.keyboard.press('Enter');
    await h.idle(page);
    const zip = h.readZip((await h.nextDownload(page)).bytes);
    assert.deepEqual(zip.entries.map((e) => e.name), ['README.TXT']);
    assert.ok(await tabTo(`#rows tr[data-index="${PATHS.indexOf('BIG.TXT')}"] button.save`), 'a row to save');
    await page.keyboard.press('Enter');
    await h.idle(page);
    assert.deepEqual((await h.nextDownload(page)).bytes, sourceBytes('BIG.TXT'));
    await h.closePage(page);
  });

  test('a file dropped on the page opens as a chosen one does', async () => {
    const page = await h.openPage(browser);
    const bytes = fs.readFileSync(archive('M1.EXE')).toString('base64');
    await page.evaluate((base64) => {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], 'DROPPED.EXE'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, bytes);
    await page.waitForFunction(() => document.body.dataset.state !== 'ready');
    await h.idle(page);
    assert.deepEqual((await h.tableRows(page)).map((r) => r.path), PATHS);
    assert.match(await h.textOf(page, '#fact-file'), /^DROPPED\.EXE \(/);
    await h.closePage(page);
  });

  test('it fits a phone\'s width: only the table scrolls sideways, inside its box', async () => {
    const page = await h.openArchive(browser, archive('NOTES.EXE'), { width: 360, height: 740 });
    const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, window: window.innerWidth }));
    assert.ok(widths.page <= widths.window, JSON.stringify(widths));
    await h.closePage(page);
  });

  test('a screenshot of a loaded and tested archive is kept', async () => {
    const page = await h.openArchive(browser, archive('NOTES.EXE'), { width: 1200, height: 900 });
    await h.clickAndWait(page, '#test-all');
    fs.mkdirSync(h.ARTEFACTS, { recursive: true });
    const file = path.join(h.ARTEFACTS, 'screenshot.png');
    await page.screenshot({ path: file, fullPage: true });
    assert.ok(fs.statSync(file).size > 0);
    await h.closePage(page);
  });
});
