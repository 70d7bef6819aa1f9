// The official MCP conformance suite, scenarios that apply to a tools-only stateless
// server, against a bridge whose settings switch the access-code check off (the suite
// cannot send an Authorization header).
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { BridgeProcess, Tally } from './bridge_process.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const suite = path.join(here, 'node_modules', '@modelcontextprotocol', 'conformance', 'dist', 'index.js');
const SCENARIOS = ['server-initialize', 'ping', 'tools-list', 'dns-rebinding-protection'];

const [tabrix, fixture] = process.argv.slice(2);
const tally = new Tally();
const bridge = new BridgeProcess({ tabrix, fixture, settings: { requireAuthHeader: false } });

function runScenario(scenario) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [suite, 'server', '--url', bridge.url, '--scenario', scenario],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
    child.on('exit', (code) => { clearTimeout(timer); resolve({ code, output }); });
  });
}

try {
  await bridge.start();
  for (const scenario of SCENARIOS) {
    const { code, output } = await runScenario(scenario);
    // One scenario closes with "Passed: 1/1, 0 failed", a whole suite with "Total: 4 passed, 0 failed".
    const total = output.match(/Passed: (\d+)\/\d+, (\d+) failed/) ?? output.match(/Total: (\d+) passed, (\d+) failed/);
    const passed = total ? Number(total[1]) : 0;
    const failed = total ? Number(total[2]) : 0;
    tally.check(`${scenario} (${passed} checks passed, ${failed} failed)`,
      code === 0 && total !== null && failed === 0 && passed > 0, output);
  }
} catch (error) {
  tally.check('bridge session', false, `${error?.stack ?? error}\n${bridge.output ?? ''}`);
} finally {
  await bridge.stop();
  bridge.cleanup();
  tally.finish();
}
