// The official MCP TypeScript client against the real bridge: initialise, list the
// tools (the client validates their schemas), call every tool, and check the access code.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { BridgeProcess, Tally } from './bridge_process.mjs';

const [tabrix, fixture] = process.argv.slice(2);
const tally = new Tally();
const bridge = new BridgeProcess({ tabrix, fixture, settings: { authCode: '2468', maxRowsPerQuery: 20 } });

// Arguments for each published tool; a tool without an entry is called with a month.
const MONTH = { start: '2024-05-01', end: '2024-05-31' };
const ARGUMENTS = {
  list_local_stores: {},
  data_coverage: { ...MONTH, store_ids: 's1;s2' },
  query_item_sales: { ...MONTH, order_by: 'qty_desc', limit: 5 },
};

async function connect(code) {
  const client = new Client({ name: 'tabrix-interop', version: '1.0.0' });
  const transport = new StreamableHTTPClientTransport(new URL(bridge.url), {
    requestInit: { headers: { Authorization: `Bearer ${code}` } },
  });
  await client.connect(transport);
  return client;
}

function textOf(result) {
  return result.content?.find((c) => c.type === 'text')?.text ?? '';
}

try {
  await bridge.start();
  const client = await connect('2468');
  tally.check('initialize: server identity', client.getServerVersion()?.name === 'velmora-report-ai',
    JSON.stringify(client.getServerVersion()));
  tally.check('initialize: instructions', (client.getInstructions() ?? '').startsWith('Velmora本机报表 MCP'));

  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  for (const expected of ['list_local_stores', 'data_coverage']) {
    tally.check(`tools/list has ${expected}`, names.includes(expected), names.join(','));
  }
  for (const tool of tools) {
    const args = ARGUMENTS[tool.name] ?? { ...MONTH, limit: 5 };
    try {
      const result = await client.callTool({ name: tool.name, arguments: args });
      const text = textOf(result);
      let parsed = null;
      try { parsed = JSON.parse(text); } catch { /* reported below */ }
      tally.check(`tools/call ${tool.name}`, !result.isError && parsed !== null, text.slice(0, 300));
    } catch (error) {
      tally.check(`tools/call ${tool.name}`, false, String(error));
    }
  }

  const coverage = JSON.parse(textOf(await client.callTool({ name: 'data_coverage', arguments: ARGUMENTS.data_coverage })));
  tally.check('data_coverage counts the fixture markers', coverage.coverage?.[0]?.downloaded_days === 3,
    JSON.stringify(coverage.coverage?.[0]));

  const payments = JSON.parse(textOf(await client.callTool({ name: 'query_payment_stats',
    arguments: { ...MONTH, group_by: 'pay_name' } })));
  tally.check('query_payment_stats sums the fixture lines', payments.rows?.[0]?.['付款金额'] === '19.5' &&
    payments.rows?.length === 1, JSON.stringify(payments));
  const profit = JSON.parse(textOf(await client.callTool({ name: 'query_profit', arguments: { ...MONTH, limit: 2 } })));
  tally.check('query_profit lists the lowest margin first', profit.count === 3 &&
    profit.rows_low_margin_first?.map((row) => row['毛利率']).join(' ') === '-20% 4%', JSON.stringify(profit));
  const badGrouping = await client.callTool({ name: 'query_payment_stats', arguments: { ...MONTH, group_by: 'store_id' } });
  tally.check('an unknown grouping is a failed tool call',
    badGrouping.isError === true && textOf(badGrouping).includes('未知的统计维度'), JSON.stringify(badGrouping));

  const failed = await client.callTool({ name: 'data_coverage', arguments: { start: '2024-06-02', end: '2024-06-01' } });
  tally.check('a start after the end is a failed tool call', failed.isError === true && textOf(failed) === 'start 不能晚于 end',
    JSON.stringify(failed));
  try {
    await client.callTool({ name: 'no_such_tool', arguments: {} });
    tally.check('an unknown tool is a protocol error', false, 'call succeeded');
  } catch (error) {
    tally.check('an unknown tool is a protocol error', String(error).includes('-32602'), String(error));
  }
  await client.close();

  try {
    const intruder = await connect('1111');
    await intruder.close();
    tally.check('a wrong access code is refused', false, 'connected');
  } catch (error) {
    tally.check('a wrong access code is refused', error?.code === 401, `${error} (code ${error?.code})`);
  }
} catch (error) {
  tally.check('bridge session', false, `${error?.stack ?? error}\n${bridge.output ?? ''}`);
} finally {
  await bridge.stop();
  bridge.cleanup();
  tally.finish();
}
