// A stand-in for an OpenAI-compatible image-edit API, for tests that run
// `corvelo serve` or `corvelo ask` against it on this machine:
//
//   node tests/stand-ins/image_edit_provider.mjs [--answer KIND] [--port N]
//
// It prints its base address ("http://127.0.0.1:PORT/v1") on the first line
// of its output. Point Corvelo at it with
//   CORVELO_IMAGE_EDIT_URL=<that address> CORVELO_IMAGE_EDIT_KEY=test-key
//   CORVELO_IMAGE_EDIT_MODEL=stand-in CORVELO_IMAGE_EDIT_ALLOW_LOOPBACK_HTTP=1
// (the last one permits plain http to the loopback address; nothing else
// ever does).
//
// POST /v1/images/edits answers by KIND:
//   echo        (default) the uploaded image back as b64_json, with usage
//   rate-limit  429
//   html        200 with an HTML page
//   jpeg        200 with a JPEG as b64_json
//   slow        never answers
// GET /requests answers what it received so far: [{path, authorization,
// fields: [{name, filename, type, bytes}]}], so a test can prove that
// nothing was uploaded, or what was.
import http from "node:http";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const answer = option("--answer", "echo");
const port = Number(option("--port", "0"));

// The smallest JPEG worth sending: an 8 × 8 grey picture.
const jpeg = Buffer.from(
  "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAAIAAgBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AKp//2Q==",
  "base64");

const received = [];

// The parts of a multipart body, enough for a well-formed form.
function formFields(body, contentType) {
  const match = /boundary="?([^";]+)"?/.exec(contentType || "");
  if (!match) return [];
  const delimiter = Buffer.from(`--${match[1]}`);
  const fields = [];
  let at = body.indexOf(delimiter);
  while (at >= 0) {
    const start = at + delimiter.length;
    if (body.subarray(start, start + 2).toString() === "--") break;
    const headEnd = body.indexOf("\r\n\r\n", start);
    const next = body.indexOf(Buffer.concat([Buffer.from("\r\n"), delimiter]), headEnd);
    if (headEnd < 0 || next < 0) break;
    const head = body.subarray(start + 2, headEnd).toString();
    const content = body.subarray(headEnd + 4, next);
    fields.push({
      name: /name="([^"]*)"/.exec(head)?.[1],
      filename: /filename="([^"]*)"/.exec(head)?.[1],
      type: /content-type:\s*([^\r\n]+)/i.exec(head)?.[1],
      bytes: content.length,
      content,
    });
    at = next + 2;
  }
  return fields;
}

const server = http.createServer((request, response) => {
  const chunks = [];
  request.on("data", (chunk) => chunks.push(chunk));
  request.on("end", () => {
    if (request.method === "GET" && request.url === "/requests") {
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify(received.map(({ fields, ...rest }) => ({
        ...rest, fields: fields.map(({ content, ...field }) => field) }))));
      return;
    }
    const fields = formFields(Buffer.concat(chunks), request.headers["content-type"]);
    received.push({ path: request.url, authorization: request.headers.authorization ?? "", fields });
    if (request.method !== "POST" || request.url !== "/v1/images/edits") {
      response.writeHead(404, { "Content-Type": "application/json" });
      response.end(JSON.stringify({ error: { message: "Unknown path." } }));
      return;
    }
    if (answer === "slow") return;
    if (answer === "rate-limit") {
      response.writeHead(429, { "Content-Type": "application/json" });
      response.end(JSON.stringify({ error: { message: "Rate limit reached." } }));
      return;
    }
    if (answer === "html") {
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end("<html><body>Sign in</body></html>");
      return;
    }
    const image = answer === "jpeg" ? jpeg : fields.find((field) => field.name === "image")?.content ?? Buffer.alloc(0);
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(JSON.stringify({
      created: Math.floor(Date.now() / 1000),
      data: [{ b64_json: image.toString("base64") }],
      usage: { total_tokens: 1056, input_tokens: 1000, output_tokens: 56 },
    }));
  });
});

server.listen(port, "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${server.address().port}/v1`);
});
