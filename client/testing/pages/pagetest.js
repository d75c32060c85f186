#!/usr/bin/env node
// Runs page tests in headless Chromium; exit status 1 when anything fails.
//   node pagetest.js <file.page.js>...   the cases of each test file
//   node pagetest.js --rules <dir>       the page rules for every *.htm in dir
// KESTRO_SCREENSHOTS names the folder for screenshots (default: the system's
// temporary folder). See README.md.
'use strict';

const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./pagekit');
const rules = require('./pagerules');

let failed = 0;

function report(ok, name, error) {
  if (ok) {
    console.log(`ok - ${name}`);
  } else {
    failed++;
    console.log(`FAIL - ${name}\n  ${String(error && error.message ? error.message : error).split('\n').join('\n  ')}`);
  }
}

function checkRules(files) {
  for (const file of files) {
    const problems = rules.checkPageFile(file);
    report(problems.length === 0, `page rules: ${path.basename(file)}`, problems.join('\n'));
  }
}

async function runTestFile(file, browser) {
  const test = require(path.resolve(file));
  const page = path.resolve(path.dirname(file), test.page);
  checkRules([page]);
  const kit = {
    browser,
    rules,
    screenshotDir: process.env.KESTRO_SCREENSHOTS || os.tmpdir(),
    // Opens another page (relative to the test file) with the shim.
    open: (other, options) => browser.open(path.resolve(path.dirname(file), other), options),
  };
  for (const [name, body] of Object.entries(test.cases)) {
    let p = null;
    try {
      p = await browser.open(page, test.options || {});
      await body(p, assert, kit);
      assert.deepStrictEqual(p.errors, [], 'errors in the page\'s scripts');
      report(true, `${path.basename(file)}: ${name}`);
    } catch (e) {
      report(false, `${path.basename(file)}: ${name}`, e);
    } finally {
      if (p) await p.close();
    }
  }
}

async function main(args) {
  if (args[0] === '--rules') {
    const dir = args[1];
    const pages = fs.readdirSync(dir).filter((f) => /\.html?$/i.test(f)).map((f) => path.join(dir, f));
    if (pages.length === 0) console.log(`no pages in ${dir}`);
    checkRules(pages);
    return;
  }
  if (args.length === 0) throw new Error('usage: pagetest.js <file.page.js>... | --rules <dir>');
  const browser = await Browser.launch();
  try {
    for (const file of args) await runTestFile(file, browser);
  } finally {
    await browser.close();
  }
}

main(process.argv.slice(2)).then(
  () => {
    console.log(failed === 0 ? 'all passed' : `${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
  },
  (e) => {
    console.log(`FAIL - ${e.message}`);
    process.exit(1);
  });
