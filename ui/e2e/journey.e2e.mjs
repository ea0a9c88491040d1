// A new user's first day in the real window, where it once went wrong: a cancelled sign-in says so, the
// loading announcement does not linger, notices never cover the profile menu or each other, and the small
// helps along the way (the way to the category screen, a blank name explained, an edit confirmed, what a
// deleted category leaves behind).
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { BUILD_DIR, backendRequest, useRig } from './rig.mjs';

// The browser the program opens for a sign-in presses whatever the test last chose: "cancel" or "continue".
const work = mkdtempSync(join(tmpdir(), 'tarnwick-journey-'));
const decision = join(work, 'decision');
const browser = join(work, 'browser');
writeFileSync(browser, `#!/bin/sh\nexec '${join(BUILD_DIR, 'tarnwick-test-browser')}' "$(cat '${decision}')" "$@"\n`, { mode: 0o755 });
const decide = (choice) => writeFileSync(decision, choice);
decide('continue');
after(() => rmSync(work, { recursive: true, force: true }));

const rig = useRig({ env: { BROWSER: browser } });

/** Whether any live region still says that something is loading. */
const announcing = (app) =>
  app.eval(() => [...document.querySelectorAll('[aria-live]')].some((el) => el.textContent.includes('読み込み中です')));

/** The page rectangle of each visible element matching the selector. */
const rects = (app, selector) =>
  app.eval((s) => [...document.querySelectorAll(s)].map((el) => el.getBoundingClientRect().toJSON()), selector);

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** Whether the element is what a click at its centre would reach, i.e. nothing lies over it. */
const onTop = (app, element) =>
  app.eval((el) => {
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit !== null && el.contains(hit);
  }, element);

async function record(app, ariaLabel, title, done) {
  await app.click({ role: 'button', name: ariaLabel });
  await app.byRole('dialog', title);
  await app.click({ role: 'button', name: '記録する' });
  await app.waitForText(done);
  await app.expectNoText(title);
}

test('a new user signs in after cancelling once, records, corrects and tidies up, with every message readable', async () => {
  const app = await rig.newApp();
  await app.waitForPath('/login');

  // Cancelled in the browser: the card says so, in the error style, and the button is there to try again.
  decide('cancel');
  await app.click({ role: 'button', name: /Googleでログイン/ });
  const cancelled = await app.find({ role: 'alert', name: /キャンセル/ }, { timeout: 20_000 });
  assert.match(await cancelled.getText(), /^認証エラー\s+ユーザーによって認証がキャンセルされました$/);
  assert.equal(await app.eval((el) => el.classList.contains('form-error'), cancelled), true);
  // The loading announcement of the pressed button is gone a second or so later.
  await app.waitFor(async () => !(await announcing(app)), { timeout: 3_000, message: '"読み込み中です" to be gone' });
  await app.screenshot('journey-sign-in-cancelled');

  decide('continue');
  await app.click({ role: 'button', name: /Googleでログイン/ });
  await app.waitForPath('/', { timeout: 20_000 });

  // No categories yet: the warning leads to the category screen.
  await app.waitForText('カテゴリーが設定されていません。');
  await app.screenshot('journey-no-categories');
  await app.click({ role: 'link', name: 'カテゴリー画面を開く' });
  await app.waitForPath('/category');

  // A name of spaces is explained under the field once it was touched, and the button stays disabled.
  await app.click({ role: 'button', name: '追加', within: await app.find({ role: 'region', name: /^時間タイプ/ }) });
  const dialog = await app.byRole('dialog', '時間タイプを追加');
  const submit = { role: 'button', name: '追加', within: dialog };
  await app.type('カテゴリー名', '   ');
  await app.driver.actions().sendKeys(Key.TAB).perform();
  await app.waitForText('カテゴリー名を入力してください');
  assert.equal(await (await app.find(submit)).isEnabled(), false);
  await app.screenshot('journey-blank-name');
  await app.type('カテゴリー名', '仕事');
  await app.expectNoText('カテゴリー名を入力してください');
  await app.click(submit);
  await app.expectNoText('時間タイプを追加');

  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.waitForPath('/');

  // Records while the month cannot be read: a banner for each record and an error toast for each reload.
  await backendRequest(rig, 'POST', '/__faults', { route: '/record/desktop/record/history', kind: 'status', status: 500, count: 50 });
  await record(app, '仕事を開始する', '仕事 - 開始', '仕事: 開始を記録しました');
  await record(app, '仕事の休憩を開始する', '仕事 - 休憩開始', '仕事: 休憩開始を記録しました');
  await app.waitFor(async () => (await rects(app, '.toast')).length >= 2, { message: 'two error toasts' });

  // At once: the menu lies above every notice, and the banner and the toasts do not cover each other.
  await app.click({ role: 'button', name: 'プロフィールメニューを開く' });
  const logout = await app.byRole('button', 'ログアウト');
  await app.screenshot('journey-menu-over-notices');
  for (const text of ['テスト利用者', 'tester@example.com']) assert.equal(await onTop(app, await app.waitForText(text)), true, `${text} is covered`);
  assert.equal(await onTop(app, logout), true, '"ログアウト" is covered');
  const [banner] = await rects(app, '.banner');
  const toasts = await rects(app, '.toast');
  assert.ok(banner, 'the banner shows');
  for (const toast of toasts) assert.equal(overlap(banner, toast), false, `banner ${JSON.stringify(banner)} over toast ${JSON.stringify(toast)}`);
  for (const [i, a] of toasts.entries()) for (const b of toasts.slice(i + 1)) assert.equal(overlap(a, b), false, 'two toasts overlap');

  // Escape closes the menu.
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.expectNoText('tester@example.com');
  await backendRequest(rig, 'DELETE', '/__faults');

  // An edit in the history is confirmed like an addition or a deletion.
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'button', name: /^編集/ });
  await app.byRole('dialog', '記録を編集');
  await app.type('メモ', '午前の作業');
  await app.click({ role: 'button', name: '保存' });
  await app.waitForText('記録を更新しました');
  await app.expectNoText('記録を編集');

  // Deleting the category says what becomes of its two records of this month.
  await app.click({ role: 'button', name: 'カテゴリー' });
  await app.waitForPath('/category');
  await app.click({ role: 'button', name: '削除: 仕事' });
  await app.byRole('dialog', 'カテゴリーを削除');
  await app.waitForText('このカテゴリーの記録は「カテゴリーなし」として表示されます（今月 2件）。');
  await app.screenshot('journey-delete-category');
  await app.click({ role: 'button', name: 'キャンセル' });
  await app.expectNoText('カテゴリーを削除');

  // The menu takes a click at once, with no notice in its way.
  await app.click({ role: 'button', name: 'プロフィールメニューを開く' });
  await (await app.byRole('button', 'ログアウト')).click();
  await app.waitForPath('/login');
  await app.close();
});
