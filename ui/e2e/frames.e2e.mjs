// What a person sees between two states in the real window: a dialog opens over the page without a box of
// the window's size and closes by a click beside it and by Escape; going to another screen never shows an
// empty page; a month being loaded stays on screen under its "読み込み中..." box until the next can show.
// The times of those changes are printed as the page saw them (test diagnostics, never asserted: they
// depend on the machine's load), for comparing one build with another.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key, Origin } from 'selenium-webdriver';
import { signInByCommand, useRig } from './rig.mjs';

const rig = useRig();

/**
 * Runs `act` in the page and counts from then until `ready` holds and the frame after it has begun, that
 * is until the change is painted; also the longest frame on the way and, each frame, what `seen` returns.
 * The three are functions of no arguments; their source goes into the script itself (the page's content
 * policy lets no text be evaluated).
 */
function probe(app, act, ready, seen = () => null) {
  return app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const [doAct, isReady, see] = [${act}, ${ready}, ${seen}];
    const samples = [];
    const t = performance.now();
    let last = t;
    let longest = 0;
    doAct();
    const frame = () =>
      requestAnimationFrame((now) => {
        longest = Math.max(longest, now - last);
        last = now;
        samples.push(see());
        if (now - t > 20000) return done({ ms: -1, longest, samples });
        if (!isReady()) return frame();
        requestAnimationFrame((painted) => done({ ms: painted - t, longest: Math.max(longest, painted - last), samples }));
      });
    frame();`);
}

/** To the time clock through the header, so that it reads the categories made since it last opened. */
async function openClock(app) {
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
}

const round = (ms) => Math.round(ms);

test('a dialog opens in a layer that paints nothing, and closes by a click beside it and by Escape', async (t) => {
  const app = await rig.newApp();
  await signInByCommand(app);
  await app.command('create_category', { name: '仕事', categoryType: 'duration', color: '#007aff', sortOrder: 0, unit: '' });
  await openClock(app);
  const opener = await app.byRole('button', '仕事を開始する');
  await app.waitFor(() => opener.isEnabled(), { message: 'the 開始 button enabled' });

  // The layer is there before any dialog and stays there after; nothing the size of the window paints.
  const opened = await probe(
    app,
    () => [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === '仕事を開始する').click(),
    () => !!document.querySelector('[role="dialog"]'),
  );
  const layer = await app.eval(() => {
    const layer = document.getElementById('dialog-layer');
    const style = getComputedStyle(layer);
    const panel = document.querySelector('[role="dialog"]');
    return {
      holdsPanel: layer.contains(panel),
      background: style.backgroundColor,
      filter: style.backdropFilter ?? style.webkitBackdropFilter ?? 'none',
      panelArea: panel.getBoundingClientRect().width * panel.getBoundingClientRect().height,
      window: innerWidth * innerHeight,
      focusInside: panel.contains(document.activeElement),
    };
  });
  assert.equal(layer.holdsPanel, true);
  assert.equal(layer.background, 'rgba(0, 0, 0, 0)');
  assert.ok(['none', ''].includes(layer.filter), layer.filter);
  assert.ok(layer.panelArea < layer.window / 2, JSON.stringify(layer));
  assert.equal(layer.focusInside, true);
  await app.screenshot('dialog-open');

  // A real click beside the panel, near the window's bottom left corner, closes it; the page under the layer
  // takes no click meanwhile.
  await app.driver.actions().move({ x: 8, y: 8, origin: Origin.VIEWPORT }).click().perform();
  await app.expectNoText('仕事 - 開始');
  assert.equal(await app.eval(() => location.pathname), '/');

  await app.click(opener);
  await app.byRole('dialog', '仕事 - 開始');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.expectNoText('仕事 - 開始');
  assert.equal(await app.eval(() => document.activeElement?.getAttribute('aria-label')), '仕事を開始する');
  assert.equal(await app.eval(() => !!document.getElementById('dialog-layer')), true);

  // The close, timed as the page sees it: a click on the layer beside the panel.
  await app.click(opener);
  await app.byRole('dialog', '仕事 - 開始');
  const closed = await probe(
    app,
    () => document.getElementById('dialog-layer').click(),
    () => !document.querySelector('[role="dialog"]'),
  );
  t.diagnostic(`開始 → dialog painted ${round(opened.ms)} ms (longest frame ${round(opened.longest)} ms); closed ${round(closed.ms)} ms (longest ${round(closed.longest)} ms)`);
  await app.close();
});

test('going to another screen and to another month never shows an empty page', async (t) => {
  const app = await rig.newApp();
  await signInByCommand(app);
  const created = await app.command('create_category', { name: '仕事', categoryType: 'duration', color: '#007aff', sortOrder: 0, unit: '' });
  for (const action of ['in', 'out']) await app.command('record', { action, categoryId: created.category.id, memo: '' });
  await openClock(app);
  await app.byRole('button', '仕事を開始する');

  // Each frame: whether the page below the header shows anything.
  const shows = () => {
    const page = document.querySelector('main.page');
    return !!page && page.textContent.trim().length > 0;
  };
  const toHistory = await probe(
    app,
    () => [...document.querySelectorAll('header nav button')].find((el) => el.textContent.trim() === '履歴').click(),
    () => !!document.querySelector('.history [data-date]'),
    shows,
  );
  // The title leads back to the time clock.
  const toClock = await probe(app, () => document.querySelector('header a.title').click(), () => !!document.querySelector('li.row button'), shows);
  for (const [what, run] of [['to the history', toHistory], ['back to the time clock', toClock]]) {
    assert.ok(run.ms > 0, `${what}: never ready`);
    assert.deepEqual(run.samples.filter((s) => !s), [], `${what}: a frame without a screen (${run.samples.length} frames)`);
  }

  // Another month: the month shown stays while the next loads, then the next replaces it whole.
  await app.eval(() => {
    history.pushState(null, '', '/history');
    dispatchEvent(new PopStateEvent('popstate'));
  });
  await app.waitFor(() => app.eval(() => !!document.querySelector('[aria-busy="false"] [data-date]')), { message: "this month's rows" });
  const [year, month] = await app.eval(() => [new Date().getFullYear(), new Date().getMonth() + 1]);
  const previous = month === 1 ? { year: year - 1, month: 12 } : { year, month: month - 1 };
  const select = (y, m) =>
    probe(
      app,
      `() => {
        for (const [label, value] of [['年', ${y}], ['月', ${m}]]) {
          const el = document.querySelector('select[aria-label="' + label + '"]');
          if (el.value === String(value)) continue;
          el.value = String(value);
          el.dispatchEvent(new Event('change', { bubbles: true }));
        }
      }`,
      () => !!document.querySelector('.history [aria-busy="false"]'),
      () => ({ shows: document.querySelector('.history .body').textContent.trim().length > 0, box: !!document.querySelector('.loading-box') }),
    );
  const away = await select(previous.year, previous.month);
  const back = await select(year, month);
  for (const [what, run] of [['an empty month', away], ['back to this month', back]]) {
    assert.ok(run.ms > 0, `${what}: never ready`);
    assert.deepEqual(run.samples.filter((s) => !s.shows), [], `${what}: a frame without a month`);
  }
  assert.equal(await app.eval(() => document.querySelectorAll('.veil').length), 0);
  t.diagnostic(
    `to 履歴 ${round(toHistory.ms)} ms (longest frame ${round(toHistory.longest)}), back to the time clock ${round(toClock.ms)} ms (longest ${round(toClock.longest)}); ` +
      `month switch ${round(away.ms)} / ${round(back.ms)} ms (longest frame ${round(away.longest)} / ${round(back.longest)})`,
  );
  await app.close();
});
