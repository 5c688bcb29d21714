// What the page benchmarks measure of the main thread through the DevTools
// protocol: its busy share (tasks, and script within them) over a span of
// wall time, and the emulated clock's missed refreshes over the same span.

export async function metrics(cdp) {
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// The busy share over `seconds` while `during` runs (a clip written, the
// pointer's moves).
export async function busy(page, cdp, seconds, during) {
  const before = await metrics(cdp);
  const missed0 = (await page.evaluate(() => window.demo.clockStats())).missedRefreshes ?? 0;
  await Promise.all([page.waitForTimeout(seconds * 1000), during()]);
  const after = await metrics(cdp);
  const missed1 = (await page.evaluate(() => window.demo.clockStats())).missedRefreshes ?? 0;
  const wall = after.Timestamp - before.Timestamp;
  return { task: (after.TaskDuration - before.TaskDuration) / wall,
           script: (after.ScriptDuration - before.ScriptDuration) / wall, missed: missed1 - missed0 };
}

export const pct = (x) => `${(x * 100).toFixed(1)} %`;
