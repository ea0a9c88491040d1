// axe-core in the real window: the serious and critical findings on the page as it is now.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** Serious and critical axe-core findings on the page as it is now, as "rule: target" lines. */
export async function axeFindings(app) {
  if (!(await app.eval(() => typeof window.axe === 'object'))) await app.driver.executeScript(AXE_SOURCE);
  // Colours are only judged once whatever fades in has arrived (a dialog's first frames are translucent).
  await app.driver.executeAsyncScript(function (done) {
    const finite = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
    Promise.all(finite.map((a) => a.finished.catch(() => {}))).then(() => done(true));
  });
  const violations = await app.driver.executeAsyncScript(function (done) {
    window.axe
      .run(document, { resultTypes: ['violations'] })
      .then((r) => done(r.violations), (e) => done([{ id: 'axe-failed', impact: 'critical', nodes: [{ target: [String(e)] }] }]));
  });
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}`));
}

/** `except`: the ids of rules whose findings are known and accepted here. */
export async function expectAxeClean(app, screen, { except = [] } = {}) {
  const findings = (await axeFindings(app)).filter((f) => !except.includes(f.slice(0, f.indexOf(':'))));
  assert.deepEqual(findings, [], `accessibility of ${screen}`);
}
