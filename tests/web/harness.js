// The browser tests' harness: the built page opened from file:// in
// Debian's chromium (headless, through puppeteer-core, which downloads no
// browser), archives packed by the project's own zuv at test time, the
// native zedevu's listing to compare with, downloads caught in a folder of
// the test's own, and Python's zipfile to read a downloaded zip.
// ZEDEVU_BUILD_DIR names the native build (default build), ZEDEVU_WEB_PAGE
// the page (default build-web/web/index.html), ZEDEVU_CHROMIUM the browser
// (default: chromium on PATH).
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.resolve(ROOT, process.env.ZEDEVU_BUILD_DIR || 'build');
const ZUV = path.join(BUILD, 'zuv');
const ZEDEVU = path.join(BUILD, 'zedevu');
const PAGE = path.resolve(ROOT, process.env.ZEDEVU_WEB_PAGE || 'build-web/web/index.html');
const ARTEFACTS = path.resolve(ROOT, 'build-web');
// Every stamp of the fixtures: 1996-07-05 17:22:24 UTC, even seconds, as a
// DOS stamp can hold it.
const FIXTURE_TIME = Date.UTC(1996, 6, 5, 17, 22, 24) / 1000;
const FIXTURE_STAMP_TEXT = '1996-07-05 17:22:24';

function temporaryDirectory(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `zedevu-web-${label}-`));
}

function findChromium() {
  if (process.env.ZEDEVU_CHROMIUM) return process.env.ZEDEVU_CHROMIUM;
  for (const directory of (process.env.PATH || '').split(':')) {
    const candidate = path.join(directory, 'chromium');
    if (directory && fs.existsSync(candidate)) return candidate;
  }
  throw new Error('chromium not found on PATH (ZEDEVU_CHROMIUM names another)');
}

async function startBrowser() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  // Chromium refuses to start as root with its sandbox on; users are not root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const profile = temporaryDirectory('profile');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args: [...args, `--user-data-dir=${profile}`],
    userDataDir: profile,
  });
  browser.profile = profile;
  return browser;
}

async function stopBrowser(browser) {
  await browser.close();
  fs.rmSync(browser.profile, { recursive: true, force: true });
}

// A fresh tab on the page, its downloads going to a folder of its own, and
// every request it makes kept in page.requests.
async function openPage(browser, viewport = { width: 1280, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.requests = [];
  page.on('request', (request) => page.requests.push(request.url()));
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.downloadDirectory = temporaryDirectory('downloads');
  page.downloads = new Map();
  page.downloadsTaken = 0;
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior',
    { behavior: 'allowAndName', downloadPath: page.downloadDirectory, eventsEnabled: true });
  session.on('Browser.downloadWillBegin', (event) => page.downloads.set(event.guid, { name: event.suggestedFilename }));
  session.on('Browser.downloadProgress', (event) => {
    const download = page.downloads.get(event.guid);
    if (download) download.state = event.state;
  });
  await page.goto('file://' + PAGE);
  await page.waitForFunction(() => document.body.dataset.state === 'ready');
  return page;
}

async function idle(page) {
  await page.waitForFunction(() => document.body.dataset.state !== 'loading' && !document.body.dataset.busy);
}

async function loadArchive(page, file) {
  const input = await page.$('#file');
  await input.uploadFile(file);
  await page.waitForFunction(() => document.body.dataset.state !== 'ready');
  await idle(page);
}

async function openArchive(browser, file, viewport) {
  const page = await openPage(browser, viewport);
  await loadArchive(page, file);
  return page;
}

async function closePage(page) {
  await page.close();
  fs.rmSync(page.downloadDirectory, { recursive: true, force: true });
}

// Clicks and waits for the work to end.
async function clickAndWait(page, selector) {
  await page.click(selector);
  await idle(page);
}

// The name and bytes of the tab's next download not yet taken, once the
// click that starts it has been made.
async function nextDownload(page) {
  await page.waitForFunction(() => !document.body.dataset.busy);
  const count = ++page.downloadsTaken;
  const deadline = Date.now() + 60000;
  for (;;) {
    if (Date.now() > deadline) throw new Error(`download ${count} never completed`);
    const started = [...page.downloads];
    if (started.length >= count && started[count - 1][1].state === 'completed') {
      const [guid, download] = started[count - 1];
      return { name: download.name, bytes: fs.readFileSync(path.join(page.downloadDirectory, guid)) };
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The table's rows in their shown order: one object per row, keyed by the
// columns' keys.
async function tableRows(page) {
  return page.$$eval('#rows tr:not([hidden])', (rows) => rows.map((row) => {
    const text = (name) => row.querySelector(`td.${name}`).textContent;
    const pathCell = row.querySelector('td.c-path');
    return {
      index: Number(row.dataset.index),
      path: pathCell.firstChild ? pathCell.firstChild.textContent : '',
      comment: pathCell.querySelector('.member-comment')?.textContent ?? '',
      size: text('c-size'), packed: text('c-packed'), ratio: text('c-ratio'), method: text('c-method'),
      date: text('c-date'), attributes: text('c-attributes'), crc: text('c-crc'), marks: text('c-marks'),
      result: text('c-result'),
    };
  }));
}

async function textOf(page, selector) {
  return page.$eval(selector, (element) => element.textContent);
}

// --- Fixtures ---------------------------------------------------------------

// Writes files (path -> bytes or text) under a new folder, every stamp the
// fixture time; paths ending in '/' are directories.
function makeTree(files) {
  const root = temporaryDirectory('tree');
  for (const [name, content] of Object.entries(files)) {
    const target = path.join(root, name);
    if (name.endsWith('/')) fs.mkdirSync(target, { recursive: true });
    else {
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.writeFileSync(target, content);
    }
  }
  const stamp = (target) => {
    for (const entry of fs.readdirSync(target, { withFileTypes: true }))
      if (entry.isDirectory()) stamp(path.join(target, entry.name));
    fs.utimesSync(target, FIXTURE_TIME, FIXTURE_TIME);
  };
  stamp(root);
  return root;
}

function run(program, args, options = {}) {
  const result = spawnSync(program, args, {
    env: { ...process.env, TZ: 'UTC', LC_ALL: 'C.UTF-8', SOURCE_DATE_EPOCH: String(FIXTURE_TIME) },
    maxBuffer: 1 << 28, ...options,
  });
  if (result.error) throw result.error;
  return result;
}

// Packs inputs with zuv in the tree's folder; the archive's path.
function packFiles(tree, output, options, inputs) {
  const result = run(ZUV, [...options, output, ...inputs], { cwd: tree });
  assert.equal(result.status, 0, `zuv ${options.join(' ')}: ${result.stderr}`);
  return path.join(tree, output);
}

// The native extractor's verbose listing: one record per member with the
// columns as it prints them.
function nativeListing(archive, extra = []) {
  const result = run(ZEDEVU, [archive, '-v', ...extra]);
  const lines = result.stdout.toString('utf8').split('\n');
  const start = lines.findIndex((line) => line.startsWith('------------ ')) + 1;
  const row = /^(.{2})  (.{8}) +(\d+) +(\d+) (\d\.\d{3}) (\S+ \S+) ([0-9A-F]{8}) (.{4}) (.)(.)(\d+)(.)$/;
  const members = [];
  let pending = [];
  for (const line of lines.slice(start)) {
    if (line.startsWith('------------ ') || line.startsWith('     ') && / files /.test(line)) break;
    const match = row.exec(line);
    if (!match) {
      pending.push(line);
      continue;
    }
    members.push({
      name: pending[0].trimEnd(), size: match[3], packed: match[4], ratio: match[5], date: match[6], crc: match[7],
      attributes: match[8].trim(), type: match[9], pathMark: match[10], method: match[11], garbled: match[12] === 'G',
    });
    pending = [];
  }
  return { status: result.status, members, output: result.stdout.toString('utf8') };
}

// What Python's zipfile reads from a zip: its test result, comment and
// entries, with each entry's bytes in base64.
function readZip(bytes) {
  const directory = temporaryDirectory('zip');
  const file = path.join(directory, 'got.zip');
  fs.writeFileSync(file, bytes);
  const script = `
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({
        'bad': z.testzip(),
        'comment': z.comment.decode('utf-8'),
        'entries': [{'name': i.filename, 'date_time': list(i.date_time), 'crc': i.CRC, 'size': i.file_size,
                     'compress_type': i.compress_type, 'create_system': i.create_system,
                     'external_attr': i.external_attr, 'comment': i.comment.decode('utf-8'),
                     'is_dir': i.is_dir(), 'data': base64.b64encode(z.read(i)).decode()} for i in z.infolist()]}))
`;
  const result = run('python3', ['-c', script, file]);
  fs.rmSync(directory, { recursive: true, force: true });
  assert.equal(result.status, 0, `python3 zipfile: ${result.stderr}`);
  return JSON.parse(result.stdout.toString());
}

// Each line feed as CR LF, as the DOS extractor writes text.
function withCrLf(bytes) {
  return Buffer.from(Buffer.from(bytes).toString('latin1').replace(/\n/g, '\r\n'), 'latin1');
}

module.exports = {
  ARTEFACTS, FIXTURE_STAMP_TEXT, PAGE, ZEDEVU, clickAndWait, closePage, idle, loadArchive, makeTree, nativeListing,
  nextDownload, openArchive, openPage, packFiles, readZip, run, startBrowser, stopBrowser, tableRows,
  temporaryDirectory, textOf, withCrLf,
};
