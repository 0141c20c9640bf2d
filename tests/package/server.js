// The web application and the release store the installed program is built to use, on
// 127.0.0.1. The page reports what it sees with POST /report (one line each, appended to
// STATE/reports) and asks for its next action with GET /command, which hands out the text of
// STATE/command once and removes it. Releases are served from STATE/releases while it exists.
//   node server.js PORT PAGE STATE
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");

const [port, pagePath, stateDirectory] = process.argv.slice(2);
if (!port || !pagePath || !stateDirectory) {
  console.error("usage: node server.js PORT PAGE STATE");
  process.exit(2);
}
const page = fs.readFileSync(pagePath);
const reports = path.join(stateDirectory, "reports");
const command = path.join(stateDirectory, "command");
const releases = path.join(stateDirectory, "releases");
const requestLog = path.join(stateDirectory, "requests.log");

function send(response, status, type, body) {
  response.writeHead(status, { "Content-Type": type, "Cache-Control": "no-store" });
  response.end(body);
}

function takeCommand() {
  try {
    const text = fs.readFileSync(command, "utf8");
    fs.unlinkSync(command);
    return text.trim();
  } catch {
    return "";
  }
}

function serveRelease(response, name) {
  // Only plain file names: nothing outside the release folder is reachable.
  if (!/^[A-Za-z0-9][A-Za-z0-9._-]*$/.test(name)) return send(response, 404, "text/plain", "not found");
  let body;
  try {
    body = fs.readFileSync(path.join(releases, name));
  } catch {
    return send(response, 404, "text/plain", "not found");
  }
  const type = name.endsWith(".json") ? "application/json" : "application/octet-stream";
  send(response, 200, type, body);
}

const server = http.createServer((request, response) => {
  const url = new URL(request.url, "http://127.0.0.1");
  fs.appendFileSync(requestLog, `${request.method} ${url.pathname}\n`);
  if (request.method === "GET" && url.pathname === "/") return send(response, 200, "text/html; charset=utf-8", page);
  if (request.method === "GET" && url.pathname === "/command") return send(response, 200, "text/plain", takeCommand());
  if (request.method === "GET" && url.pathname.startsWith("/releases/")) {
    return serveRelease(response, url.pathname.slice("/releases/".length));
  }
  if (request.method === "POST" && url.pathname === "/report") {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => {
      const line = Buffer.concat(chunks).toString("utf8").replace(/[\r\n]+/g, " ");
      fs.appendFileSync(reports, line + "\n");
      send(response, 204, "text/plain", "");
    });
    return;
  }
  send(response, 404, "text/plain", "not found");
});

server.on("error", (error) => {
  console.error(`server.js: cannot listen on 127.0.0.1:${port}: ${error.message}`);
  process.exit(1);
});
server.listen(Number(port), "127.0.0.1", () => console.log(`listening on 127.0.0.1:${port}`));
