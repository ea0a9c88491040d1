// Drives the real window through WebKit's WebDriver: a session starts the program with --automation, the page
// has the app's title, the signed-out user lands on the sign-in screen, a link with target "_blank" and a
// Ctrl-clicked link open in the browser (BROWSER writes what it was given to OPENED), a screenshot is taken
// after two painted frames, and ending the session closes the program.
//   node webdriver_smoke.mjs DRIVER_URL PROGRAM SCREENSHOT OPENED
import { existsSync, readFileSync, writeFileSync } from 'node:fs';

const [driver, program, screenshotFile, openedFile] = process.argv.slice(2);

async function call(method, path, body) {
  const response = await fetch(driver + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(60_000),
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply)}`);
  return reply.value;
}

function expect(what, actual, expected) {
  if (actual !== expected) throw new Error(`${what}: got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
  console.log(`ok   ${what}: ${JSON.stringify(actual)}`);
}

const session = await call('POST', '/session', {
  capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } } },
});
const id = session.sessionId;
try {
  expect('title', await call('GET', `/session/${id}/title`), 'tarnwick デスクトップアプリ');
  // No stored session: the home route's guard sends the user to the sign-in screen, whose button appears
  // once its own session check has answered.
  const landed = await call('POST', `/session/${id}/execute/async`, {
    script: `const done = arguments[0];
      const button = () => [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Googleでログイン'));
      const wait = () => (button() ? done(location.pathname) : setTimeout(wait, 50));
      wait();`,
    args: [],
  });
  expect('signed out, on the sign-in screen', landed, '/login');
  // Links the opener script hands to the browser: one with target "_blank", clicked as a user does, and a
  // plain one clicked with Ctrl held.
  await call('POST', `/session/${id}/execute/sync`, {
    script: `for (const [id, href, target] of [['blank', 'https://example.com/blank', '_blank'], ['plain', 'https://example.com/ctrl', '']]) {
        const a = document.createElement('a');
        Object.assign(a, { id, href, target, textContent: id });
        a.style.cssText = 'position:fixed;left:10px;top:' + (id === 'blank' ? 10 : 60) + 'px;font-size:30px;z-index:2147483647';
        document.body.append(a);
      }`,
    args: [],
  });
  const element = async (css) =>
    Object.values(await call('POST', `/session/${id}/element`, { using: 'css selector', value: css }))[0];
  await call('POST', `/session/${id}/element/${await element('#blank')}/click`, {});
  const ctrl = '\uE009';
  await call('POST', `/session/${id}/actions`, {
    actions: [
      { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: ctrl }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'keyUp', value: ctrl }] },
      {
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': await element('#plain') }, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
          { type: 'pause', duration: 0 },
        ],
      },
    ],
  });
  await call('DELETE', `/session/${id}/actions`);
  const opened = () => (existsSync(openedFile) ? readFileSync(openedFile, 'utf8').split('\n').filter(Boolean).sort() : []);
  for (let waited = 0; opened().length < 2 && waited < 10_000; waited += 50) await new Promise((r) => setTimeout(r, 50));
  expect('links opened in the browser', opened().join(' '), 'https://example.com/blank https://example.com/ctrl');
  expect('the window stayed on its page', await call('GET', `/session/${id}/url`), 'tarnwick://localhost/login');
  // A screenshot right after quick actions can show an older frame: wait for two painted frames first.
  await call('POST', `/session/${id}/execute/async`, {
    script: 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
    args: [],
  });
  // Without GPU compositing WebKit takes the screenshot with the next update of the screen, which a page at
  // rest never makes: a dot nobody sees changes colour meanwhile.
  await call('POST', `/session/${id}/execute/sync`, {
    script: `const dot = document.createElement('div');
      dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0.01;pointer-events:none';
      document.documentElement.append(dot);
      let n = 0;
      const timer = setInterval(() => { dot.style.background = n++ % 2 ? '#000' : '#fff'; if (n > 200) { clearInterval(timer); dot.remove(); } }, 30);`,
    args: [],
  });
  const png = Buffer.from(await call('GET', `/session/${id}/screenshot`), 'base64');
  writeFileSync(screenshotFile, png);
  expect('screenshot is a PNG', png.subarray(1, 4).toString(), 'PNG');
} finally {
  await call('DELETE', `/session/${id}`);
}
console.log('ok   session ended');
