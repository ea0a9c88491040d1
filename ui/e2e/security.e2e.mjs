// The page's defences in the real window: markup in every field the services send stays text and never runs
// (a payload that ran would call the command bridge, and none of its calls reach the program), the content
// policy keeps inline and evaluated script out while the UI still works, and the page cannot take the window
// elsewhere.
import assert from 'node:assert/strict';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { CommandError, backendRequest, signInByCommand, useRig } from './rig.mjs';

// Debug logs name every command the program receives and every navigation it blocks.
const rig = useRig({ env: { TARNWICK_LOG: 'debug' } });

const PROBE = 'xss_probe';
/** Markup that, if it were ever parsed as HTML, would call the bridge with a command of its own. */
function payload(field) {
  const call = `window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({cmd:'${PROBE}',args:{field:'${field}'}}))`;
  return `<img src=x onerror="${call}"><script>${call}</script>`;
}
const NAME_XSS = payload('category-name');
const UNIT_XSS = payload('unit');
const MEMO_XSS = payload('memo');
const PROFILE_NAME_XSS = payload('profile-name');
// An attribute break-out and a script URL for the picture, whose value lands in an attribute.
const PICTURE_XSS = `javascript:window.webkit.messageHandlers.invoke.postMessage('{"cmd":"${PROBE}"}')" onerror="window.webkit.messageHandlers.invoke.postMessage('{&quot;cmd&quot;:&quot;${PROBE}&quot;}')`;
const ERROR_XSS = payload('error-text');

const backend = (method, path, body) => backendRequest(rig, method, path, body);

const appLog = () => readFileSync(join(rig.logDir, 'webdriver.log'), 'utf8');
const probeCalls = () => appLog().split('\n').filter((line) => line.includes(`unknown command: ${PROBE}`)).length;

test('markup in every field the services send is shown as text and never calls the bridge', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);

  // Profile name and picture as the sign-in brought them, kept in the token store.
  const store = join(rig.home, 'Library', 'Application Support', 'com.brovane.tarnwick', 'tarnwick-secure.json');
  // The sign-in may still be writing the store when it reports LoggedIn: write until the program reads it back.
  await app.waitFor(
    async () => {
      const kept = JSON.parse(readFileSync(store, 'utf8'));
      if (!kept.google_user_profile?.id) return false;
      if (kept.google_user_profile.name !== PROFILE_NAME_XSS) {
        kept.google_user_profile = { ...kept.google_user_profile, name: PROFILE_NAME_XSS, picture: PICTURE_XSS };
        // Whole or not at all, as the program writes it.
        writeFileSync(`${store}.tmp`, JSON.stringify(kept), { mode: 0o600 });
        renameSync(`${store}.tmp`, store);
      }
      return (await app.command('get_user_profile'))?.name === PROFILE_NAME_XSS;
    },
    { interval: 100, message: 'the stored profile to carry the markup' },
  );

  // Category name, unit and memo, kept by the record service.
  const created = await app.command('create_category', {
    name: NAME_XSS, categoryType: 'one_shot', color: '#34c759', sortOrder: 0, unit: UNIT_XSS,
  });
  assert.equal(created.success, true, JSON.stringify(created));
  const recorded = await app.command('record', { action: 'log', categoryId: created.category.id, memo: MEMO_XSS, value: 3 });
  assert.equal(recorded.success, true, JSON.stringify(recorded));

  // A fresh page restores the session with the stored profile, then shows the time clock and the history.
  await app.driver.navigate().refresh();
  await app.waitForPath('/');
  await app.waitForText(NAME_XSS);
  await app.click({ role: 'button', name: 'プロフィールメニューを開く' });
  await app.waitForText(PROFILE_NAME_XSS);
  await app.click({ role: 'button', name: 'メニューを閉じる' });
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.waitForText(MEMO_XSS);
  await app.waitForText(UNIT_XSS);

  // An error text the service writes itself (an unsuccessful answer). The desktop's state reads the month
  // too, in a race with the screen's read, so every read of the new page gets it until the text shows.
  await backend('POST', '/__faults', {
    route: '/record/desktop/record/history',
    kind: 'status',
    status: 200,
    count: 10,
    body: JSON.stringify({ success: false, error: ERROR_XSS, message: ERROR_XSS }),
  });
  await app.driver.navigate().refresh();
  await app.waitForPath('/history');
  await app.waitForText(ERROR_XSS);
  await backend('DELETE', '/__faults');
  await app.screenshot('security-markup-as-text');

  // Nothing in the page became an element of the payloads.
  assert.equal(await app.eval(() => document.querySelectorAll('img[src="x"], body script').length), 0);

  // The count is real: a call of the probe's command from the test itself is logged once.
  const before = probeCalls();
  await assert.rejects(app.command(PROBE), (e) => e instanceof CommandError && e.message === `Command ${PROBE} not found`);
  await app.waitFor(() => probeCalls() === before + 1, { message: 'the test\'s own probe call in the log' });
  assert.equal(before, 0, 'calls from injected markup');
});

test('the content policy keeps inline and evaluated script out, and the styles still apply', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  const water = await app.command('create_category', { name: '水', categoryType: 'one_shot', color: '#5ac8fa', sortOrder: 0, unit: 'L' });
  await app.command('record', { action: 'log', categoryId: water.category.id, memo: '', value: 1 });
  await app.driver.navigate().refresh();
  await app.waitForText('水');

  // Going through the screens (each one's markup, colours and sizes) breaks no rule of the policy.
  await app.eval(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  await app.click({ role: 'button', name: 'カテゴリー' });
  await app.waitForPath('/category');
  await app.waitForText('水');
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.waitForText('月次レポート');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
  await app.waitForText('水');
  assert.deepEqual(await app.eval(() => window.__violations), []);

  const outcome = await app.driver.executeAsyncScript(function (done) {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const script = document.createElement('script');
    script.textContent = 'window.__inlineRan = true';
    document.head.append(script);
    const handler = document.createElement('div');
    handler.setAttribute('onclick', 'window.__handlerRan = true');
    document.body.append(handler);
    handler.click();
    handler.remove();
    const refused = (f) => {
      try {
        f();
        return false;
      } catch (e) {
        return e instanceof EvalError || e.name === 'EvalError';
      }
    };
    const evalRefused = refused(() => window.eval('1'));
    const functionRefused = refused(() => new Function('return 1')());
    // Violations are reported as tasks of their own.
    setTimeout(
      () =>
        done({
          inlineRan: window.__inlineRan === true,
          handlerRan: window.__handlerRan === true,
          evalRefused,
          functionRefused,
          violations,
        }),
      0,
    );
  });
  assert.deepEqual(
    { inlineRan: outcome.inlineRan, handlerRan: outcome.handlerRan, evalRefused: outcome.evalRefused, functionRefused: outcome.functionRefused },
    { inlineRan: false, handlerRan: false, evalRefused: true, functionRefused: true },
  );
  assert.ok(outcome.violations.some((d) => d.startsWith('script-src')), JSON.stringify(outcome.violations));

  // The style sheet and the per-element colours (a category's dot) still apply.
  const styles = await app.eval(() => {
    const dot = [...document.querySelectorAll('.dot')].find((el) => el.closest('li, div')?.textContent.includes('水'));
    return {
      sheets: document.styleSheets.length,
      bodyFont: getComputedStyle(document.body).fontFamily,
      dot: dot ? getComputedStyle(dot).backgroundColor : null,
    };
  });
  assert.ok(styles.sheets > 0, JSON.stringify(styles));
  assert.equal(styles.dot, 'rgb(90, 200, 250)', JSON.stringify(styles));
});

test('the page cannot take the window away from the program', async () => {
  rig.resetHome();
  const app = await rig.newApp();
  await app.waitForText('Googleでログイン');
  const here = await app.eval(() => {
    window.__stillHere = true;
    return location.href;
  });
  assert.ok(here.startsWith('tarnwick://localhost/'), here);
  // A window the page opens by itself is no window at all.
  assert.equal(await app.eval(() => window.open('https://example.invalid/opened')), null);
  assert.equal(await app.eval(() => window.open('/index.html')), null);
  for (const url of ['https://example.invalid/away', 'data:text/html,<p>away</p>', 'tarnwick://other/index.html']) {
    await app.eval((u) => void (location.href = u), url);
    await app.waitFor(() => appLog().includes(`navigation blocked: ${url}`), { message: `${url} to be blocked` });
    assert.deepEqual(await app.eval(() => [location.href, window.__stillHere === true]), [here, true]);
  }
  // Nothing from elsewhere gets a frame in the page, so no other origin's script can reach the bridge.
  const framed = await app.driver.executeAsyncScript(function (done) {
    document.addEventListener('securitypolicyviolation', (e) => done(e.violatedDirective), { once: true });
    const frame = document.createElement('iframe');
    frame.src = 'https://example.invalid/frame';
    document.body.append(frame);
  });
  assert.equal(framed, 'frame-src');

  // The bridge still answers the page it belongs to.
  assert.equal(typeof (await app.command('get_login_status')), 'string');
});
