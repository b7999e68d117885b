// The page's "Test all" on one text member against `zedevu -t`, in
// alternating rounds; see web_speed.sh.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const h = require('../tests/web/harness.js');

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main() {
  const [file, roundsText] = process.argv.slice(2);
  const rounds = Number(roundsText);
  const tree = h.temporaryDirectory('bench');
  fs.copyFileSync(file, path.join(tree, 'TEXT16.TXT'));
  const archive = h.packFiles(tree, 'BENCH.EXE', ['--text'], ['TEXT16.TXT']);
  const size = fs.statSync(file).size;
  const browser = await h.startBrowser();
  const page = await h.openArchive(browser, archive);
  const times = { page: [], native: [] };
  for (let round = 0; round < rounds; round++) {
    await h.clickAndWait(page, '#test-all');
    const result = await h.textOf(page, '#rows tr td.c-result');
    if (result !== 'OK') throw new Error(`the page's test gave ${result}`);
    times.page.push(Number(await page.evaluate(() => document.body.dataset.lastWorkMs)) / 1000);
    const start = process.hrtime.bigint();
    const native = h.run(h.ZEDEVU, [archive, '-t']);
    times.native.push(Number(process.hrtime.bigint() - start) / 1e9);
    if (native.status !== 0) throw new Error(`zedevu -t: exit ${native.status}`);
  }
  await h.stopBrowser(browser);
  fs.rmSync(tree, { recursive: true, force: true });
  const megabytes = size / 1e6;
  for (const [who, values] of Object.entries(times))
    console.log(`${who.padEnd(6)} median ${median(values).toFixed(3)} s  ${(megabytes / median(values)).toFixed(1)} MB/s  ` +
      `(rounds: ${values.map((v) => v.toFixed(3)).join(' ')})`);
  console.log(`ratio (page speed / native speed): ${(median(times.native) / median(times.page)).toFixed(3)}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
