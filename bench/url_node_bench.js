// Times Node's URL class over a corpus of URL cases (JSON lines:
// {"input": ..., "base": ...}) and prints the mean cost of one parse in
// nanoseconds. Start-up and reading the corpus are not timed.
'use strict';
const fs = require('fs');

const cases = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((line) => line.length > 0)
  .map((line) => JSON.parse(line));
const minimumNanoseconds = BigInt(process.argv[3] || 1000000000);

function parseAll() {
  let characters = 0;
  for (const { input, base } of cases) {
    try {
      characters += (base === undefined ? new URL(input) : new URL(input, base)).href.length;
    } catch (error) {
      characters += 1;
    }
  }
  return characters;
}

// Let the JIT settle before timing.
let sink = 0;
for (let i = 0; i < 20; i++) sink += parseAll();

let rounds = 0;
const start = process.hrtime.bigint();
let elapsed = 0n;
while (rounds < 10 || elapsed < minimumNanoseconds) {
  sink += parseAll();
  rounds += 1;
  elapsed = process.hrtime.bigint() - start;
}
const perUrl = Number(elapsed) / (rounds * cases.length);
process.stdout.write(`${perUrl.toFixed(1)} ${sink}\n`);
