// The page's zip writer: stored entries only, each with its CRC-32, its DOS
// date and time and its DOS attributes, so that every unzip and every
// desktop opens the file. Entries and the zip itself stay below the plain
// format's limits (65535 entries, 4 GiB); the caller checks those first
// with zipFits. A zip is a list of parts for a Blob: headers and the
// members' own data (byte arrays or Blobs), which are never copied here.
'use strict';

const ZIP_MAX_ENTRIES = 0xffff;
const ZIP_MAX_BYTES = 0xffffffff;
// Version 2.0 made by MS-DOS (host 0), so that the external attributes are
// DOS attributes; 1.0 is enough to read a stored entry.
const ZIP_MADE_BY = 20;
const ZIP_NEEDED = 10;
const ZIP_UTF8_NAME = 0x0800;
const ZIP_DIRECTORY_ATTRIBUTE = 0x10;
const LOCAL_HEADER_SIZE = 30;
const CENTRAL_HEADER_SIZE = 46;
const END_RECORD_SIZE = 22;

// The reflected table of the CRC-32 of zip and of the archive itself
// (polynomial 0xEDB88320).
const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let i = 0; i < 256; i++) {
    let c = i;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
    table[i] = c >>> 0;
  }
  return table;
})();

// The CRC-32 of bytes continued from crc (0 to start), as zlib's crc32.
function crc32(bytes, crc = 0) {
  let c = ~crc >>> 0;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

// Whether entries of these sizes (with their names and comments, in UTF-8
// bytes) fit a plain zip.
function zipFits(entries) {
  if (entries.length > ZIP_MAX_ENTRIES) return false;
  let total = END_RECORD_SIZE;
  for (const entry of entries) {
    const texts = 2 * entry.path.length + entry.comment.length;
    total += LOCAL_HEADER_SIZE + CENTRAL_HEADER_SIZE + texts + entry.size;
  }
  return total <= ZIP_MAX_BYTES;
}

function hasHighBytes(bytes) {
  return bytes.some((b) => b >= 0x80);
}

// The fields local and central headers share, from "version needed" on.
function writeCommonFields(view, at, entry) {
  view.setUint16(at, ZIP_NEEDED, true);
  view.setUint16(at + 2, hasHighBytes(entry.path) || hasHighBytes(entry.comment) ? ZIP_UTF8_NAME : 0, true);
  view.setUint16(at + 4, 0, true); // stored
  view.setUint16(at + 6, entry.dosStamp & 0xffff, true); // DOS time
  view.setUint16(at + 8, entry.dosStamp >>> 16, true); // DOS date
  view.setUint32(at + 10, entry.crc, true);
  view.setUint32(at + 14, entry.size, true); // compressed: stored as it is
  view.setUint32(at + 18, entry.size, true);
  view.setUint16(at + 22, entry.path.length, true);
}

function localHeader(entry) {
  const bytes = new Uint8Array(LOCAL_HEADER_SIZE + entry.path.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 0x04034b50, true);
  writeCommonFields(view, 4, entry);
  view.setUint16(28, 0, true); // no extra field
  bytes.set(entry.path, LOCAL_HEADER_SIZE);
  return bytes;
}

function centralHeader(entry, offset) {
  const bytes = new Uint8Array(CENTRAL_HEADER_SIZE + entry.path.length + entry.comment.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 0x02014b50, true);
  view.setUint16(4, ZIP_MADE_BY, true);
  writeCommonFields(view, 6, entry);
  view.setUint16(30, 0, true); // no extra field
  view.setUint16(32, entry.comment.length, true);
  view.setUint16(34, 0, true); // disk
  view.setUint16(36, entry.text ? 1 : 0, true); // internal attributes: text
  const attributes = entry.attributes | (entry.directory ? ZIP_DIRECTORY_ATTRIBUTE : 0);
  view.setUint32(38, attributes & 0xff, true);
  view.setUint32(42, offset, true);
  bytes.set(entry.path, CENTRAL_HEADER_SIZE);
  bytes.set(entry.comment, CENTRAL_HEADER_SIZE + entry.path.length);
  return bytes;
}

function endRecord(count, centralSize, centralOffset, comment) {
  const bytes = new Uint8Array(END_RECORD_SIZE + comment.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 0x06054b50, true);
  view.setUint16(8, count, true); // this disk's entries
  view.setUint16(10, count, true);
  view.setUint32(12, centralSize, true);
  view.setUint32(16, centralOffset, true);
  view.setUint16(20, comment.length, true);
  bytes.set(comment, END_RECORD_SIZE);
  return bytes;
}

function newZip() {
  return { parts: [], central: [], offset: 0 };
}

// Adds an entry: { path, comment (UTF-8 bytes; a directory's path ends in
// '/'), dosStamp, crc, size, attributes (DOS bits), directory, text } with
// its data as a list of byte arrays or Blobs whose sizes add up to size.
function zipAdd(zip, entry, data) {
  const header = localHeader(entry);
  if (zip.offset + header.length + entry.size > ZIP_MAX_BYTES) throw new Error('the zip would be larger than 4 GiB');
  zip.central.push(centralHeader(entry, zip.offset));
  zip.parts.push(header);
  for (const part of data) zip.parts.push(part);
  zip.offset += header.length + entry.size;
}

// The zip's parts, in file order, ready for new Blob(parts).
function zipFinish(zip, comment) {
  const centralOffset = zip.offset;
  const centralSize = zip.central.reduce((sum, header) => sum + header.length, 0);
  const end = endRecord(zip.central.length, centralSize, centralOffset, comment.slice(0, 0xffff));
  return zip.parts.concat(zip.central, [end]);
}

if (typeof module !== 'undefined') module.exports = { crc32, zipFits, newZip, zipAdd, zipFinish };
