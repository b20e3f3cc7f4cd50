// Serves a folder over HTTP on 127.0.0.1 (browsers load WebAssembly only
// over HTTP, with its MIME type): `node pages/serve.mjs DIR [PORT]`, port 0
// or none (or a taken one) for any free one. Prints the address once
// listening.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
};

// Starts serving `dir`; resolves to the server once it listens.
export function serve(dir, port = 0) {
  const root = resolve(dir);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  return new Promise((done, failed) => {
    server.once('error', (error) => {
      // The asked port is taken: any free one will do.
      if (error.code === 'EADDRINUSE' && port !== 0) {
        server.listen(0, '127.0.0.1', () => done(server));
      } else {
        failed(error);
      }
    });
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error('usage: node pages/serve.mjs DIR [PORT]');
    process.exit(2);
  }
  const server = await serve(dir, Number(port || 0));
  console.log(`http://127.0.0.1:${server.address().port}/`);
}
