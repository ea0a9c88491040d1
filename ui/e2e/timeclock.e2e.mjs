// A person's day in the real window: sign in through the sign-in screen, see the time clock, record in /
// break / back / out and a log with a value, watch the buttons and the month's heat map follow, log out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { signInThroughUi, useRig } from './rig.mjs';

const rig = useRig();
const XSS = '<img src=x onerror="window.__xss=1">';

/** The row buttons of a category, as their accessible names. */
async function rowButtons(app, name) {
  return app.eval((categoryName) => {
    const row = [...document.querySelectorAll('li')].find((li) => li.querySelector('.name')?.textContent === categoryName);
    return row ? [...row.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')) : null;
  }, name);
}

async function expectRow(app, name, buttons, badge) {
  await app.waitFor(async () => JSON.stringify(await rowButtons(app, name)) === JSON.stringify(buttons), {
    message: `${name} to offer ${buttons.join(', ')}`,
  });
  if (badge) await app.waitForText(badge);
}

/** Opens a row button's dialog, fills it and records; waits for the banner. */
async function record(app, ariaLabel, title, done, fill = async () => {}) {
  await app.click({ role: 'button', name: ariaLabel });
  await app.byRole('dialog', title);
  await fill();
  await app.click({ role: 'button', name: '記録する' });
  await app.waitForText(done);
  await app.expectNoText(title);
}

test('signs in, records a day on the time clock, and logs out', async () => {
  const app = await rig.newApp();
  await app.waitForPath('/login');
  await app.waitForText('日々を楽しむ人生のノルカ記録');
  await app.screenshot('login');

  await signInThroughUi(app);
  await app.waitForText('カテゴリーが設定されていません。');
  await app.waitForText('day streak');
  await app.screenshot('home-empty');

  for (const [name, categoryType, color, unit] of [
    ['仕事', 'duration', '#007aff', '時間'],
    ['読書', 'one_shot', '#34c759', 'ページ'],
    [XSS, 'duration', '#ff3b30', '分'],
  ]) {
    const answer = await app.command('create_category', { name, categoryType, color, sortOrder: 0, unit });
    assert.equal(answer.success, true, JSON.stringify(answer));
  }
  // The list is read when the screen opens: go there again through the header.
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');

  // A category name that looks like markup is shown as text and its script never runs.
  await app.waitForText(XSS);
  assert.equal(await app.eval(() => window.__xss ?? null), null);
  assert.equal(await app.eval(() => document.querySelectorAll('img[src="x"]').length), 0);

  await expectRow(app, '仕事', ['仕事を開始する']);
  await expectRow(app, '読書', ['読書を記録する']);

  // By keyboard: Space opens the dialog, focus moves in and stays in on Tab, Escape closes it and focus
  // returns to the button that opened it.
  const focused = () => app.eval(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.id ?? null);
  const focusInDialog = () => app.eval(() => Boolean(document.activeElement?.closest('[role=dialog]')));
  const opener = await app.byRole('button', '仕事を開始する');
  await app.eval((el) => el.focus(), opener);
  await app.driver.actions().sendKeys(Key.SPACE).perform();
  await app.byRole('dialog', '仕事 - 開始');
  await app.waitFor(focusInDialog, { message: 'focus inside the dialog' });
  for (let i = 0; i < 5; i++) {
    await app.driver.actions().sendKeys(Key.TAB).perform();
    assert.equal(await focusInDialog(), true, `focus left the dialog after ${i + 1} Tab presses`);
  }
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.expectNoText('仕事 - 開始');
  await app.waitFor(async () => (await focused()) === '仕事を開始する', { message: 'focus back on the opener' });

  await record(app, '仕事を開始する', '仕事 - 開始', '仕事: 開始を記録しました', () => app.type('メモ（任意）', '朝の作業'));
  await expectRow(app, '仕事', ['仕事の休憩を開始する', '仕事を終了する'], '計測中');
  await record(app, '仕事の休憩を開始する', '仕事 - 休憩開始', '仕事: 休憩開始を記録しました');
  await expectRow(app, '仕事', ['仕事の休憩を終了する'], '休憩中');
  await record(app, '仕事の休憩を終了する', '仕事 - 休憩終了', '仕事: 休憩終了を記録しました');
  await expectRow(app, '仕事', ['仕事の休憩を開始する', '仕事を終了する'], '計測中');
  await record(app, '仕事を終了する', '仕事 - 終了', '仕事: 終了を記録しました');
  await expectRow(app, '仕事', ['仕事を開始する']);

  // A negative value is refused in the dialog, before anything is sent.
  await app.click({ role: 'button', name: '読書を記録する' });
  await app.byRole('dialog', '読書 - 記録');
  await app.type('値', '-1');
  await app.click({ role: 'button', name: '記録する' });
  await app.waitForText('値は0以上で入力してください。');
  await app.type('値', '12');
  await app.click({ role: 'button', name: '記録する' });
  await app.waitForText('読書: 記録を記録しました');
  await app.screenshot('home-recorded');

  // Five records today: today's heat-map cell counts them, and the streak has begun.
  const today = await app.waitFor(
    () => app.eval(() => {
      const cell = document.querySelector('[role=gridcell].today');
      return cell?.getAttribute('data-count') === '5' ? cell.getAttribute('aria-label') : null;
    }),
    { message: "today's cell to count 5 records" },
  );
  assert.match(today, /^\d{1,2}\/\d{1,2}: 5件$/);
  assert.equal(await app.eval(() => document.querySelector('[data-testid=streak]')?.textContent), '1');

  const history = await app.command('get_record_history', {
    year: Number(await app.eval(() => new Date().getFullYear())),
    month: Number(await app.eval(() => new Date().getMonth() + 1)),
  });
  assert.deepEqual(
    history.records.map((r) => [r.action, r.value ?? null]).sort(),
    [['back', null], ['break', null], ['in', null], ['log', 12], ['out', null]],
  );

  await app.click({ role: 'button', name: 'プロフィールメニューを開く' });
  await app.click({ role: 'button', name: 'ログアウト' });
  await app.waitForPath('/login');
  await app.waitForText('Googleでログイン');
  assert.equal(await app.command('get_login_status'), 'NotLoggedIn');
  await app.close();
});
