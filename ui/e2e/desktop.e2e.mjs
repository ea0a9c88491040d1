// The real window on a session bus of its own, as on a desktop with a panel (tarnwick-test-tray-host: the tests'
// StatusNotifierWatcher, read as a shell reads the tray): the command line's record reaches the running window
// and its time clock follows without a restart; the tray's menu follows records made in the page.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { startDesktopSession } from './desktopSession.mjs';
import { BUILD_DIR, Rig, signInByCommand, waitUntil } from './rig.mjs';

// The session is started before the rig, so that the window the driver starts finds its bus in its
// environment: the rig reads `session` when it starts (the runner does not wait for one top-level hook
// before it starts the next, so one hook does both).
const session = {};
const rig = new Rig({ env: session });
let desktop;
before(
  async () => {
    desktop = await startDesktopSession(BUILD_DIR);
    session.DBUS_SESSION_BUS_ADDRESS = desktop.address;
    await rig.start();
  },
  { timeout: 90_000 },
);
afterEach(() => rig.closeApps(), { timeout: 30_000 });
after(
  async () => {
    await rig.stop();
    await desktop?.stop();
  },
  { timeout: 60_000 },
);

function expectTray(labels) {
  return waitUntil(async () => JSON.stringify(await desktop.trayLabels()) === JSON.stringify(labels), {
    message: `the tray to offer ${labels.join(', ')}`,
  });
}

/** `tarnwick ARGS…` as a desktop keybinding runs it, in the window's session: its status and outputs. */
function tarnwick(args) {
  return new Promise((resolveRun) => {
    execFile(join(BUILD_DIR, 'tarnwick'), args, { env: rig.env, timeout: 60_000 }, (error, stdout, stderr) =>
      resolveRun({ status: error ? (error.code ?? -1) : 0, stdout, stderr }),
    );
  });
}

/** The row buttons of a category, as their accessible names. */
function rowButtons(app, name) {
  return app.eval((categoryName) => {
    const row = [...document.querySelectorAll('li')].find((li) => li.querySelector('.name')?.textContent === categoryName);
    return row ? [...row.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')) : null;
  }, name);
}

function expectRow(app, name, buttons) {
  return app.waitFor(async () => JSON.stringify(await rowButtons(app, name)) === JSON.stringify(buttons), {
    message: `${name} to offer ${buttons.join(', ')}`,
  });
}

test('the time clock follows a record made from the command line, without a restart', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  const made = await app.command('create_category', { name: '仕事', categoryType: 'duration', color: '#007aff', sortOrder: 0 });
  assert.equal(made.success, true, JSON.stringify(made));
  // The list is read when the screen opens: go there again through the header.
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');
  await expectRow(app, '仕事', ['仕事を開始する']);

  const recorded = await tarnwick(['--record', 'in', '--category', '仕事']);
  assert.deepEqual(recorded, { status: 0, stdout: '仕事: 開始を記録しました\n', stderr: '' }, rig.appOutput().slice(-3000));
  await expectRow(app, '仕事', ['仕事の休憩を開始する', '仕事を終了する']);
  await app.waitForText('計測中');

  // What the page offers now is what the command line is held to: a second 開始 is refused.
  const again = await tarnwick(['--record', 'in', '--category', '仕事']);
  assert.equal(again.status, 1);
  assert.equal(again.stderr, '「仕事」は計測中のため「開始」は記録できません\n');

  const out = await tarnwick(['--record', 'out', '--category', '仕事']);
  assert.equal(out.status, 0, out.stderr);
  await expectRow(app, '仕事', ['仕事を開始する']);
  await app.screenshot('desktop-after-command-line');
  await app.close();
});

test('the tray follows records made in the page, and the page follows the tray', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  await expectRow(app, '仕事', ['仕事を開始する']);
  await expectTray(['仕事: 開始', '-', 'ウィンドウを表示', '終了']);

  await app.click({ role: 'button', name: '仕事を開始する' });
  await app.byRole('dialog', '仕事 - 開始');
  await app.click({ role: 'button', name: '記録する' });
  await expectRow(app, '仕事', ['仕事の休憩を開始する', '仕事を終了する']);
  await expectTray(['仕事: 休憩', '仕事: 終了', '-', 'ウィンドウを表示', '終了']);

  await desktop.clickTray('仕事: 休憩');
  await expectRow(app, '仕事', ['仕事の休憩を終了する']);
  await expectTray(['仕事: 休憩終了', '-', 'ウィンドウを表示', '終了']);
  await app.close();
});
