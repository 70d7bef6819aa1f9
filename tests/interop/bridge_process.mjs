// Starts a copy of `tabrix --mcp-bridge` in a scratch folder with its own settings and
// database, on a free loopback port, and always stops it again.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class BridgeProcess {
  // settings: extra keys of bridge.config.json; fixture: program that fills the database.
  constructor({ tabrix, fixture, settings = {} }) {
    this.tabrix = tabrix;
    this.fixture = fixture;
    this.settings = settings;
    this.child = null;
  }

  async start() {
    // The bridge reads its settings from the data folder beside its executable,
    // so each run gets its own copy of the executable.
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tabrix-interop-'));
    const exe = path.join(this.dir, 'tabrix');
    fs.copyFileSync(this.tabrix, exe);
    fs.chmodSync(exe, 0o755);
    const bridgeDir = path.join(this.dir, 'Tabrix', 'ai_bridge');
    fs.mkdirSync(bridgeDir, { recursive: true });
    this.database = path.join(this.dir, 'Tabrix', 'sales_data.sqlite');
    execFileSync(this.fixture, [this.database], { stdio: 'inherit', timeout: 60000 });

    for (let attempt = 0; attempt < 5; attempt++) {
      this.port = await freePort();
      fs.writeFileSync(path.join(bridgeDir, 'bridge.config.json'),
        JSON.stringify({ port: this.port, ...this.settings }, null, 2));
      this.output = '';
      this.child = spawn(exe, ['--mcp-bridge'], { stdio: ['ignore', 'pipe', 'pipe'] });
      this.child.stdout.on('data', (d) => { this.output += d; });
      this.child.stderr.on('data', (d) => { this.output += d; });
      this.exited = new Promise((resolve) => this.child.once('exit', resolve));
      if (await this.waitHealthy(20000)) return this;
      await this.stop();  // the port was taken in between, or the bridge failed: try again
    }
    throw new Error(`bridge did not start:\n${this.output}`);
  }

  get url() { return `http://127.0.0.1:${this.port}/mcp`; }

  async waitHealthy(timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    let exited = false;
    this.exited.then(() => { exited = true; });
    while (Date.now() < deadline && !exited) {
      try {
        const res = await fetch(`http://127.0.0.1:${this.port}/health`, { signal: AbortSignal.timeout(2000) });
        if (res.ok) return true;
      } catch { /* not up yet */ }
      await sleep(100);
    }
    return false;
  }

  async stop() {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGTERM');
      const done = await Promise.race([this.exited.then(() => true), sleep(5000).then(() => false)]);
      if (!done) {
        this.child.kill('SIGKILL');
        await this.exited;
      }
    }
    this.child = null;
  }

  cleanup() {
    if (this.dir) fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// Tallies checks and prints the closing line the test runners read.
export class Tally {
  constructor() { this.passed = 0; this.failed = 0; }
  check(name, ok, detail = '') {
    if (ok) this.passed++; else this.failed++;
    console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${ok || !detail ? '' : ` -- ${detail}`}`);
  }
  finish() {
    console.log(`${this.passed} passed, ${this.failed} failed`);
    process.exitCode = this.failed === 0 && this.passed > 0 ? 0 : 1;
  }
}
