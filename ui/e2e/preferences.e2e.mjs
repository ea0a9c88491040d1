// The preferences in the real window: the settings dialog from the profile menu saves the work-day boundary
// into preferences.json, a new start of the program shows it kept, and a file that cannot be read is
// reported once as a warning and left as it is.
import assert from 'node:assert/strict';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { signInByCommand, useRig } from './rig.mjs';

const rig = useRig();
const file = () => join(rig.home, 'Library', 'Application Support', 'tarnwick', 'preferences.json');

async function openPreferences(app) {
  await app.click({ role: 'button', name: 'プロフィールメニューを開く' });
  await app.click({ role: 'button', name: '設定' });
  const dialog = await app.byRole('dialog', '設定');
  // The dialog reads the preferences afresh before it shows them.
  await app.find({ label: '日付の区切り', within: dialog });
  return dialog;
}

const boundary = (app, dialog) => app.find({ label: '日付の区切り', within: dialog }).then((el) => el.getAttribute('value'));

test('saves the work-day boundary from the settings dialog, and a new start of the program keeps it', async () => {
  let app = await rig.newApp();
  await signInByCommand(app);
  await app.waitForPath('/');
  for (const [name, color, sortOrder] of [['仕事', '#007aff', 0], ['勉強', '#ff9500', 1]])
    await app.command('create_category', { name, categoryType: 'duration', color, sortOrder, unit: '時間' });
  const studyId = (await app.command('get_categories')).categories.find((c) => c.name === '勉強').id;
  let dialog = await openPreferences(app);
  assert.equal(await boundary(app, dialog), '00:00');
  // 勉強 is left out of work time.
  await app.click({ role: 'checkbox', name: '勉強', within: dialog });
  await app.type({ label: '日付の区切り', within: dialog }, '05:00');
  await app.waitFor(async () => (await boundary(app, dialog)) === '05:00', { message: 'the boundary to read 05:00' });
  await app.screenshot('preferences');
  await app.click({ role: 'button', name: '保存', within: dialog });
  await app.waitForText('設定を保存しました');
  await app.expectNoText('日付の区切り');

  const stored = JSON.parse(readFileSync(file(), 'utf8'));
  assert.equal(stored.day_boundary, '05:00');
  assert.equal(stored.daily_target_minutes, 480);
  assert.deepEqual(stored.excluded_work_category_ids, [studyId]);
  assert.equal(statSync(file()).mode & 0o777, 0o600);
  await app.close();

  app = await rig.newApp();
  await app.waitForPath('/');
  dialog = await openPreferences(app);
  assert.equal(await boundary(app, dialog), '05:00');
  assert.equal(await (await app.find({ role: 'checkbox', name: '勉強', within: dialog })).isSelected(), false);
  assert.equal(await (await app.find({ role: 'checkbox', name: '仕事', within: dialog })).isSelected(), true);
  await app.close();
});

test('a file that cannot be read gives the defaults with one warning, and stays until the user saves', async () => {
  const unreadable = '{"day_boundary": "05:00", "idle_minutes": "ten"}';
  writeFileSync(file(), unreadable);
  const app = await rig.newApp();
  await app.waitForPath('/');
  const warning = /^設定ファイルを読み込めないため、既定の設定を使用しています（.*idle_minutes.*）。保存すると設定ファイルを置き換えます。$/;
  await app.waitForText(warning);
  // Each read of the file logs its warning: the screens read it once, the dialog once more when it opens.
  const reads = () => rig.appOutput().split('\n').filter((line) => line.includes('WARN') && line.includes('load_preferences:')).length;
  await app.waitFor(() => reads() === 1, { message: 'the first read to be logged' });
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'button', name: 'カテゴリー' });
  await app.waitForPath('/category');
  assert.equal(reads(), 1);

  const dialog = await openPreferences(app);
  await app.screenshot('preferences-unreadable');
  await app.waitFor(() => reads() === 2, { message: 'the dialog to read the file afresh' });
  assert.equal(await boundary(app, dialog), '00:00');
  await app.find({ text: warning, within: dialog });
  assert.equal(readFileSync(file(), 'utf8'), unreadable);
  await app.click({ role: 'button', name: '保存', within: dialog });
  await app.waitForText('設定を保存しました');
  assert.equal(JSON.parse(readFileSync(file(), 'utf8')).idle_minutes, 10);
  await app.close();
});
