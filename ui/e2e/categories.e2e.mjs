// Categories managed in the real window: create, rename, recolour and delete one of each kind through the
// category screen's dialogs, with the service's list checked after each step.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { signInByCommand, useRig } from './rig.mjs';

const rig = useRig();

async function listed(app) {
  const answer = await app.command('get_categories');
  return answer.categories.map((c) => ({ name: c.name, type: c.category_type, color: c.color, unit: c.unit }));
}

test('creates, renames, recolours and deletes categories of both kinds on the category screen', async () => {
  const app = await rig.newApp();
  await signInByCommand(app);
  // The sign-in completed in the browser has taken the app to the time clock; the header leads on.
  await app.waitForPath('/');
  await app.click({ role: 'button', name: 'カテゴリー' });
  await app.waitForPath('/category');
  await app.waitForText('時間タイプのカテゴリーはまだありません');
  await app.waitForText('単発タイプのカテゴリーはまだありません');

  // Looked up each time: the cards are drawn again when the list changes.
  const card = (name) => app.find({ role: 'region', name });

  // A duration category keeps the default unit and colour when they are not touched.
  await app.click({ role: 'button', name: '追加', within: await card(/^時間タイプ/) });
  let dialog = await app.byRole('dialog', '時間タイプを追加');
  await app.type('カテゴリー名', '  仕事  ');
  await app.click({ role: 'button', name: '追加', within: dialog });
  await app.expectNoText('時間タイプを追加');
  await app.waitForText('仕事');

  // A one-shot category needs its unit before it can be added.
  await app.click({ role: 'button', name: '追加', within: await card(/^単発タイプ/) });
  dialog = await app.byRole('dialog', '単発タイプを追加');
  await app.type('カテゴリー名', '読書');
  const submit = { role: 'button', name: '追加', within: dialog };
  assert.equal(await (await app.find(submit)).isEnabled(), false);
  await app.type({ label: '単位', within: dialog }, 'ページ');
  await app.click({ role: 'button', name: 'パープル', within: dialog });
  await app.click(submit);
  await app.expectNoText('単発タイプを追加');
  await app.waitForText('ページ');
  await app.screenshot('categories');

  assert.deepEqual(await listed(app), [
    { name: '仕事', type: 'duration', color: '#007aff', unit: '時間' },
    { name: '読書', type: 'one_shot', color: '#af52de', unit: 'ページ' },
  ]);

  // Rename one and recolour the other.
  await app.click({ role: 'button', name: '編集: 仕事' });
  dialog = await app.byRole('dialog', 'カテゴリーを編集');
  await app.type('カテゴリー名', '本業');
  await app.click({ role: 'button', name: '保存', within: dialog });
  await app.expectNoText('カテゴリーを編集');
  await app.waitForText('本業');

  await app.click({ role: 'button', name: '編集: 読書' });
  dialog = await app.byRole('dialog', 'カテゴリーを編集');
  await app.click({ role: 'button', name: 'ティール', within: dialog });
  await app.click({ role: 'button', name: '保存', within: dialog });
  await app.expectNoText('カテゴリーを編集');

  assert.deepEqual(await listed(app), [
    { name: '本業', type: 'duration', color: '#007aff', unit: '時間' },
    { name: '読書', type: 'one_shot', color: '#5ac8fa', unit: 'ページ' },
  ]);

  for (const name of ['本業', '読書']) {
    await app.click({ role: 'button', name: `削除: ${name}` });
    dialog = await app.byRole('dialog', 'カテゴリーを削除');
    await app.waitForText('このカテゴリーを削除しますか？この操作は取り消せません。');
    await app.click({ role: 'button', name: '削除', within: dialog });
    await app.expectNoText('カテゴリーを削除');
  }
  await app.waitForText('時間タイプのカテゴリーはまだありません');
  await app.waitForText('単発タイプのカテゴリーはまだありません');
  assert.deepEqual(await listed(app), []);
  await app.close();
});
