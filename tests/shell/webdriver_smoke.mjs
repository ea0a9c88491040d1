// Drives the real window through WebKit's WebDriver: a session starts the program with --automation, the page
// has the app's title, the signed-out user lands on the sign-in screen, a screenshot is taken after two painted frames, and
// ending the session closes the program.   node webdriver_smoke.mjs DRIVER_URL PROGRAM SCREENSHOT
import { writeFileSync } from 'node:fs';

const [driver, program, screenshotFile] = process.argv.slice(2);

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
