// The page's worker: holds the archive's bytes in the engine's memory and
// does every piece of work on them, so that the page never waits. The
// build puts the engine (createZedevuEngine) and the zip writer in front
// of this script.
//
// Each request from the page is { id, op, ... }; the worker answers with
// messages carrying the same id: any number of { type: 'progress' } and
// { type: 'result' }, then one { type: 'done' } or { type: 'error' }.
// Requests are handled one at a time, in order.
'use strict';

// The engine's statuses that the walk tells apart (the numbers of the
// engine's reading interface).
const OK = 0;
const FATAL = 3;
const BLOCK_BYTES = 26624; // decoded bytes per progress beat
const ENVELOPE_BEAT_BYTES = 8192; // bytes of the envelope's pass per beat
const SLICE_BYTES = 8 << 20; // the file is copied in in slices of this size
// The largest file the page opens: the engine's memory (at most 2 GiB, so
// that every address is a positive number to the script) holds the whole
// file besides its own state.
const MAX_FILE_BYTES = 1 << 30;
// Extracted bytes leave the script's memory for a Blob (which the browser
// may keep on disk) every so many bytes, so that a large member is never
// held in the script's memory whole.
const PART_BYTES = 32 << 20;
const HEADER_SIZE = 2596; // the glue's WebHeader
const TYPE_TEXT = 1;
const TYPE_DIRECTORY = 3;
const HOST_MSDOS = 0;

// The worker needs no network, and without fetch the engine's loader
// takes the module inlined in its script as it is.
self.fetch = undefined;

let engine = null;
const archive = { pointer: 0, size: 0 };
let password = { pointer: 0, bytes: new Uint8Array(0) };
const engineReady = createZedevuEngine().then((module) => {
  engine = module;
});

function result(word) {
  return { status: word & 0xff, reason: (word >>> 8) & 0xff };
}

function reasonText(reason) {
  return cString(engine._web_reason_text(reason));
}

function cString(pointer) {
  const heap = engine.HEAPU8;
  let end = pointer;
  while (heap[end]) end++;
  return String.fromCharCode(...heap.subarray(pointer, end));
}

function described(r) {
  return { status: r.status, reason: r.reason, reasonText: r.reason ? reasonText(r.reason) : '' };
}

function readHeader(pointer) {
  const heap = engine.HEAPU8;
  const view = new DataView(heap.buffer, pointer, HEADER_SIZE);
  const nameLength = view.getUint16(32, true);
  const commentLength = view.getUint16(34, true);
  return {
    dosStamp: view.getUint32(0, true),
    packed: view.getUint32(4, true),
    size: view.getUint32(8, true),
    crc: view.getUint32(12, true),
    dataOffset: view.getUint32(16, true),
    method: view.getUint16(20, true),
    type: view.getUint16(22, true),
    attributes: view.getUint16(24, true),
    baseNameOffset: view.getUint16(26, true),
    host: view.getUint8(28),
    flags: view.getUint8(29),
    garbled: view.getUint8(30) !== 0,
    version: view.getUint8(31),
    name: heap.slice(pointer + 36, pointer + 36 + nameLength),
    comment: heap.slice(pointer + 548, pointer + 548 + commentLength),
  };
}

function setPassword(bytes) {
  if (password.pointer) engine._free(password.pointer);
  password = { pointer: engine._malloc(bytes.length + 1), bytes };
  engine.HEAPU8.set(bytes, password.pointer);
  engine.HEAPU8[password.pointer + bytes.length] = 0;
}

function openReader() {
  return result(engine._web_open(archive.pointer, archive.size, password.pointer));
}

// Opens the archive again and stands at member index (0-based); the
// member's header, or the result that stopped the walk.
function seekMember(index) {
  let r = openReader();
  if (r.status !== OK) return { r };
  for (let i = 0; i <= index; i++) {
    r = result(engine._web_next_member());
    if (r.status !== OK) return { r };
  }
  return { r, header: readHeader(engine._web_member()) };
}

async function load(file) {
  engine._web_close();
  if (archive.pointer) engine._free(archive.pointer);
  archive.pointer = 0;
  archive.size = 0;
  if (file.size > MAX_FILE_BYTES) throw new Error(`the page opens files of up to ${MAX_FILE_BYTES >> 20} MiB`);
  const pointer = engine._malloc(Math.max(file.size, 1));
  if (!pointer) throw new Error(`not enough memory for a file of ${file.size} bytes`);
  for (let at = 0; at < file.size; at += SLICE_BYTES) {
    const slice = new Uint8Array(await file.slice(at, at + SLICE_BYTES).arrayBuffer());
    engine.HEAPU8.set(slice, pointer + at);
  }
  archive.pointer = pointer;
  archive.size = file.size;
}

// The archive's main header and every member's header up to the end or to
// the damage that stops the walk.
function list() {
  const opened = openReader();
  if (opened.status !== OK) return { opened: described(opened) };
  const info = {
    mainHeader: readHeader(engine._web_main_header()),
    selfExtracting: engine._web_self_extracting() !== 0,
    sealed: engine._web_sealed() !== 0,
    archiveOffset: engine._web_archive_offset(),
  };
  const members = [];
  let r;
  while ((r = result(engine._web_next_member())).status === OK) members.push(readHeader(engine._web_member()));
  return { opened: described(opened), info, members, end: described(r) };
}

function checkSeal(id) {
  const opened = openReader();
  if (opened.status !== OK) return described(opened);
  progressReporter(id, archive.size, ENVELOPE_BEAT_BYTES);
  const r = result(engine._web_check_envelope());
  const signature = engine.HEAPU8.slice(engine._web_signature(), engine._web_signature() + 77);
  const end = signature.indexOf(0);
  return { ...described(r), signature: end < 0 ? signature : signature.slice(0, end) };
}

// Progress over a run of members (or the envelope's pass): bytes of the
// members done, and of the one in hand as the engine's beats count them.
function progressReporter(id, total, beatBytes = BLOCK_BYTES) {
  const state = { done: 0, beats: 0, last: 0 };
  engine.progress = () => {
    state.beats++;
    const now = performance.now();
    if (now - state.last < 100) return;
    state.last = now;
    postMessage({ id, type: 'progress', done: Math.min(total, state.done + state.beats * beatBytes), total });
  };
  return {
    member(size) {
      state.done += size;
      state.beats = 0;
      postMessage({ id, type: 'progress', done: state.done, total });
    },
  };
}

// Runs body(header, index) on each of the given members, in archive order.
// A member whose damage ends the reader is reported and the walk goes on
// behind it from a new reader; a damaged header ends the walk.
function eachMember(indices, body) {
  const wanted = [...new Set(indices)].sort((a, b) => a - b);
  let position = -1; // the member the reader stands at
  let usable = false;
  for (const index of wanted) {
    let header;
    if (!usable || index <= position) {
      const found = seekMember(index);
      if (found.r.status !== OK) return described(found.r);
      header = found.header;
    } else {
      let r;
      while (position < index) {
        r = result(engine._web_next_member());
        if (r.status !== OK) return described(r);
        position++;
      }
      header = readHeader(engine._web_member());
    }
    position = index;
    const r = body(header, index);
    usable = r.status !== FATAL;
  }
  return described({ status: OK, reason: 0 });
}

function testMembers(id, indices, totalBytes) {
  const progress = progressReporter(id, totalBytes);
  const walk = eachMember(indices, (header, index) => {
    const r = result(engine._web_test_member());
    postMessage({ id, type: 'result', index, ...described(r) });
    progress.member(header.size);
    return r;
  });
  return { walk };
}

// A member's bytes as the page hands them out: text from another system
// with bit 7 cleared, as the extractor writes it, and text with CR LF line
// ends when asked for (each line feed written as CR LF, as DOS does in
// text mode).
function textForm(header, crlf) {
  const text = header.type === TYPE_TEXT;
  return { mask: text && header.host !== HOST_MSDOS ? 0x7f : 0xff, crlf: text && crlf };
}

function reshaped(bytes, form) {
  let out = bytes;
  if (form.mask !== 0xff) out = out.map((b) => b & form.mask);
  if (!form.crlf) return out;
  let lineFeeds = 0;
  for (const b of out) if (b === 10) lineFeeds++;
  const expanded = new Uint8Array(out.length + lineFeeds);
  let at = 0;
  for (const b of out) {
    if (b === 10) expanded[at++] = 13;
    expanded[at++] = b;
  }
  return expanded;
}

// Extracts the member the reader stands at: its bytes as Blobs, their size
// and CRC-32, and the engine's result.
function extractCurrent(header, crlf) {
  const form = textForm(header, crlf);
  const reshape = form.mask !== 0xff || form.crlf;
  const blobs = [];
  let parts = [];
  let held = 0;
  let size = 0;
  let crc = 0;
  const release = () => {
    if (parts.length) blobs.push(new Blob(parts));
    parts = [];
    held = 0;
  };
  engine.takeBytes = (view) => {
    const part = reshape ? reshaped(view, form) : view.slice();
    parts.push(part);
    held += part.length;
    size += part.length;
    if (reshape) crc = crc32(part, crc);
    if (held >= PART_BYTES) release();
    return true;
  };
  const r = result(engine._web_extract_member());
  engine.takeBytes = null;
  release();
  return { r, blobs, size, crc: reshape ? crc : header.crc };
}

function extractOne(id, index, crlf) {
  const found = seekMember(index);
  if (found.r.status !== OK) return { walk: described(found.r) };
  const progress = progressReporter(id, found.header.size);
  const got = extractCurrent(found.header, crlf);
  progress.member(found.header.size);
  postMessage({ id, type: 'result', index, ...described(got.r) });
  if (got.r.status !== OK) return { walk: described({ status: OK, reason: 0 }) };
  return { walk: described({ status: OK, reason: 0 }), blob: new Blob(got.blobs, { type: 'application/octet-stream' }) };
}

// entries: { index, path, comment (UTF-8 bytes), size } for the members
// to put in the zip; a member that fails is left out and reported. Sizes
// as stored: text with CR LF may come out larger than the check counted,
// and the zip writer refuses it then.
function buildZip(id, entries, comment, crlf, totalBytes) {
  if (!zipFits(entries)) return { tooLarge: true, added: 0 };
  const progress = progressReporter(id, totalBytes);
  const byIndex = new Map(entries.map((entry) => [entry.index, entry]));
  const zip = newZip();
  let added = 0;
  const walk = eachMember([...byIndex.keys()], (header, index) => {
    const entry = byIndex.get(index);
    const directory = header.type === TYPE_DIRECTORY;
    const got = directory ? { r: result(engine._web_test_member()), blobs: [], size: 0, crc: 0 } : extractCurrent(header, crlf);
    postMessage({ id, type: 'result', index, ...described(got.r) });
    progress.member(header.size);
    if (got.r.status === OK) {
      zipAdd(
        zip,
        {
          path: entry.path,
          comment: entry.comment,
          dosStamp: header.dosStamp,
          crc: got.crc,
          size: got.size,
          attributes: header.host === HOST_MSDOS ? header.attributes & 0x27 : 0,
          directory,
          text: header.type === TYPE_TEXT,
        },
        got.blobs,
      );
      added++;
    }
    return got.r;
  });
  if (added === 0) return { walk, added };
  return { walk, added, blob: new Blob(zipFinish(zip, comment), { type: 'application/zip' }) };
}

const operations = {
  async load(request) {
    await load(request.file);
    return list();
  },
  seal(request) {
    return checkSeal(request.id);
  },
  test(request) {
    return testMembers(request.id, request.indices, request.totalBytes);
  },
  extract(request) {
    return extractOne(request.id, request.index, request.crlf);
  },
  zip(request) {
    return buildZip(request.id, request.entries, request.comment, request.crlf, request.totalBytes);
  },
};

let queue = Promise.resolve();
self.onmessage = (event) => {
  const request = event.data;
  queue = queue.then(async () => {
    try {
      await engineReady;
      if (request.password) setPassword(request.password);
      const answer = await operations[request.op](request);
      postMessage({ id: request.id, type: 'done', ...answer });
    } catch (error) {
      const message = error instanceof RangeError ? 'not enough memory in the browser for this' : String(error.message || error);
      postMessage({ id: request.id, type: 'error', message });
    } finally {
      engine && (engine.progress = null);
    }
  });
};
