// The rig against the real window: the program starts, commands reach the backend, signing in through the
// test browser works, and the page helpers find, click and type.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { CommandError, signInByCommand, useRig } from './rig.mjs';

const rig = useRig();

test('signs in, keeps categories of both kinds and records against them', async () => {
  const app = await rig.newApp();
  await app.waitForText('Googleでログイン');
  assert.equal(await app.command('get_login_status'), 'NotLoggedIn');
  await assert.rejects(app.command('no_such_command'), new CommandError('no_such_command', 'Command no_such_command not found'));

  await signInByCommand(app);

  const created = {};
  for (const [name, categoryType, unit] of [
    ['仕事', 'duration', undefined],
    ['水', 'one_shot', 'ml'],
  ]) {
    const answer = await app.command('create_category', {
      name,
      categoryType,
      color: '#336699',
      sortOrder: Object.keys(created).length + 1,
      ...(unit ? { unit } : {}),
    });
    assert.equal(answer.success, true, JSON.stringify(answer));
    assert.equal(answer.category.category_type, categoryType);
    created[name] = answer.category.id;
  }

  let date;
  for (const args of [
    { action: 'in', categoryId: created['仕事'], memo: '朝' },
    { action: 'log', categoryId: created['水'], memo: '', value: 250 },
    { action: 'out', categoryId: created['仕事'], memo: '夕' },
  ]) {
    const answer = await app.command('record', args);
    assert.equal(answer.success, true, `${JSON.stringify(args)} -> ${JSON.stringify(answer)}`);
    date ??= answer.record.date;
  }

  // The month of the backend's own date stamp (+09:00), not this machine's.
  const [year, month] = date.split('-').map(Number);
  const history = await app.command('get_record_history', { year, month });
  assert.equal(history.success, true, JSON.stringify(history));
  assert.deepEqual(
    history.records.map((r) => [r.action, r.category_name, r.memo, r.value ?? null]).sort(),
    [
      ['in', '仕事', '朝', null],
      ['log', '水', '', 250],
      ['out', '仕事', '夕', null],
    ].sort(),
  );

  const png = readFileSync(await app.screenshot('rig-signed-in'));
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  await app.close();
});

test('the next app keeps the sign-in, and starts signed out once its home is reset', async () => {
  for (const [reset, expected] of [
    [false, 'LoggedIn'],
    [true, 'NotLoggedIn'],
  ]) {
    if (reset) rig.resetHome();
    const app = await rig.newApp();
    assert.equal(await app.command('get_login_status'), expected);
    await app.close();
  }
});

// The view never composites with the GPU, so the window's own process has no reason to load a GL driver
// (under Mesa: its rasteriser and LLVM, some 20 MiB); GTK and WebKit would each open one unless told not to.
test("the window's own process loads no GL driver", async () => {
  const app = await rig.newApp();
  await app.waitForText('Googleでログイン');
  const windowProcesses = rig.appProcesses().filter((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'tarnwick');
  assert.equal(windowProcesses.length, 1);
  const gl = readFileSync(`/proc/${windowProcesses[0]}/maps`, 'utf8')
    .split('\n')
    .filter((line) => /lib(EGL|GLX)_mesa|_dri\.so|libLLVM/.test(line));
  assert.deepEqual(gl, []);
  await app.close();
});

// The page helpers, on a small form built in the page with DOM calls.
test('finds by role, label and text, clicks, types and sees text go', async () => {
  const app = await rig.newApp();
  await app.eval(() => {
    const form = document.createElement('form');
    const label = document.createElement('label');
    label.textContent = 'メモ';
    const input = document.createElement('input');
    input.id = 'memo';
    label.htmlFor = 'memo';
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = '保存する';
    const close = document.createElement('button');
    close.type = 'button';
    close.setAttribute('aria-label', '閉じる');
    close.textContent = '×';
    const out = document.createElement('p');
    button.addEventListener('click', () => {
      setTimeout(() => (out.textContent = `保存しました: ${input.value}`), 100);
    });
    close.addEventListener('click', () => form.remove());
    form.append(label, input, button, close, out);
    document.body.append(form);
  });

  await app.type('メモ', '最初');
  await app.type({ label: 'メモ' }, '昼休み 12:00');
  await app.click({ role: 'button', name: /保存/ });
  assert.equal(await (await app.waitForText('保存しました')).getText(), '保存しました: 昼休み 12:00');

  assert.equal(await (await app.byRole('button', '閉じる')).getText(), '×');
  await assert.rejects(app.byRole('button', '保存', { timeout: 200 }), /timed out/);
  await app.click(await app.byLabel('閉じる'));
  await app.expectNoText('保存しました');
  await app.close();
});
