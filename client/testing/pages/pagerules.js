// Static rules for the pages under client/res, which an old embedded browser
// runs: ES3 script (parsed with acorn), no DOM or array methods that engine
// lacks, the charset in an http-equiv meta, ASCII ids, a load script that
// calls window.external.OnInitialize() and clicks that pass the element.
'use strict';

const fs = require('fs');
const path = require('path');

function loadAcorn() {
  try {
    return require('acorn');
  } catch (e) {
    return require('/usr/share/nodejs/acorn');  // Debian's node-acorn
  }
}
const acorn = loadAcorn();

// Members the old engine does not have (read or called in any form).
const MISSING_MEMBERS = {
  addEventListener: 'use the element\'s on... property or attribute',
  removeEventListener: 'use the element\'s on... property or attribute',
  querySelector: 'use getElementById or getElementsByTagName',
  querySelectorAll: 'use getElementById or getElementsByTagName',
  getElementsByClassName: 'use getElementById or getElementsByTagName',
  textContent: 'use innerText or innerHTML',
  classList: 'use className',
  forEach: 'use a for loop',
  map: 'use a for loop',
  filter: 'use a for loop',
  reduce: 'use a for loop',
  reduceRight: 'use a for loop',
  some: 'use a for loop',
  every: 'use a for loop',
};

function lineOf(text, index) {
  return text.slice(0, index).split('\n').length;
}

// Walks every node of an acorn tree.
function walk(node, visit) {
  if (!node || typeof node.type !== 'string') return;
  visit(node);
  for (const key of Object.keys(node)) {
    const value = node[key];
    if (Array.isArray(value)) value.forEach((child) => walk(child, visit));
    else if (value && typeof value.type === 'string') walk(value, visit);
  }
}

// Problems of one piece of script; `where` names it, `baseLine` is the page
// line on which it starts.
function checkScript(code, where, baseLine) {
  const problems = [];
  let tree;
  try {
    tree = acorn.parse(code, { ecmaVersion: 3, locations: true, allowReturnOutsideFunction: true });
  } catch (e) {
    const line = e.loc ? baseLine + e.loc.line - 1 : baseLine;
    return [`${where}, line ${line}: not ES3 (${e.message.replace(/ \(\d+:\d+\)$/, '')}): let, const, arrow functions, ` +
      'template strings, classes and trailing commas are unknown to the embedded browser'];
  }
  walk(tree, (node) => {
    const line = baseLine + node.loc.start.line - 1;
    if (node.type === 'MemberExpression' && !node.computed && MISSING_MEMBERS[node.property.name]) {
      problems.push(`${where}, line ${line}: ${node.property.name} is unknown to the embedded browser: ` +
        MISSING_MEMBERS[node.property.name]);
    }
    if (node.type === 'ArrayExpression' && node.elements.length > 0) {
      const last = node.elements[node.elements.length - 1];
      if (last === null || /,\s*$/.test(code.slice(last.end, node.end - 1))) {
        problems.push(`${where}, line ${line}: trailing comma in an array (the old engine counts one more element)`);
      }
    }
  });
  return problems;
}

const ATTRIBUTE = /\s([a-zA-Z][\w:-]*)\s*=\s*("([^"]*)"|'([^']*)')/g;

// The rules for one page's text; `name` is used in the messages and `dir` to
// find the scripts the page loads.
function checkPage(html, name, dir) {
  const problems = [];
  if (!/<meta\s[^>]*http-equiv\s*=\s*["']?content-type["']?[^>]*charset\s*=/i.test(html)) {
    problems.push(`${name}: no <meta http-equiv="Content-Type" content="text/html; charset=..."> (the charset goes in an http-equiv meta)`);
  }
  let onload = '';  // the load script: <body onload> and window.onload
  let all = '';     // every script of the page
  const scripts = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
  let m;
  while ((m = scripts.exec(html)) !== null) {
    const src = /\ssrc\s*=\s*["']([^"']+)["']/i.exec(m[1]);
    if (src) {
      const file = path.join(dir || '.', src[1]);
      if (!fs.existsSync(file)) problems.push(`${name}: script ${src[1]} not found`);
      else {
        const code = fs.readFileSync(file, 'utf8');
        problems.push(...checkScript(code, src[1], 1));
        all += code;
        if (/window\.onload\s*=/.test(code)) onload += code;
      }
    } else {
      const start = lineOf(html, m.index + m[0].indexOf('>') + 1);
      problems.push(...checkScript(m[2], `${name} <script>`, start));
      all += m[2];
      if (/window\.onload\s*=/.test(m[2])) onload += m[2];
    }
  }
  // A start tag; quoted attribute values may hold '>' and '<'.
  const tags = /<([a-zA-Z][\w-]*)((?:\s+[^\s=>\/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*\/?>/g;
  while ((m = tags.exec(html)) !== null) {
    const tag = m[1].toLowerCase();
    const line = lineOf(html, m.index);
    let a;
    ATTRIBUTE.lastIndex = 0;
    const attrs = m[2] || '';
    while ((a = ATTRIBUTE.exec(attrs)) !== null) {
      const attr = a[1].toLowerCase();
      const value = a[3] !== undefined ? a[3] : a[4];
      if (attr === 'id' && !/^[\x21-\x7e]+$/.test(value)) {
        problems.push(`${name}, line ${line}: id "${value}" is not plain ASCII`);
      }
      if (/^on/.test(attr)) {
        problems.push(...checkScript(value, `${name} <${tag} ${attr}>`, line));
        all += value;
        if (/window\.external\.OnClick\s*\(/.test(value) && !/window\.external\.OnClick\s*\(\s*this\s*\)/.test(value)) {
          problems.push(`${name}, line ${line}: window.external.OnClick must get the element itself (this)`);
        }
        if (tag === 'body' && attr === 'onload') onload += value;
      }
    }
  }
  if (onload === '' || !/window\.external\.OnInitialize\s*\(\s*\)/.test(all)) {
    problems.push(`${name}: no load script (<body onload> or window.onload) that calls window.external.OnInitialize()`);
  }
  return problems;
}

function checkPageFile(file) {
  return checkPage(fs.readFileSync(file, 'utf8'), path.basename(file), path.dirname(file));
}

module.exports = { checkPage, checkPageFile, checkScript };
