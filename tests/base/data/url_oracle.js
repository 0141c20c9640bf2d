// Reads a corpus of URL cases (JSON lines: {"input": ..., "base": ...}) and
// prints, one JSON line per case, what this runtime's URL class makes of it.
'use strict';
const fs = require('fs');

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((line) => line.length > 0);
const out = [];
for (const line of lines) {
  const { input, base } = JSON.parse(line);
  try {
    const url = base === undefined ? new URL(input) : new URL(input, base);
    out.push(JSON.stringify({
      href: url.href,
      origin: url.origin,
      protocol: url.protocol,
      username: url.username,
      password: url.password,
      hostname: url.hostname,
      port: url.port,
      pathname: url.pathname,
      search: url.search,
      hash: url.hash,
    }));
  } catch (error) {
    out.push(JSON.stringify({ failure: true }));
  }
}
process.stdout.write(out.join('\n') + '\n');
