// A whole session in the real window at the most talkative log level, and not one credential in what it
// leaves behind: sign in through the sign-in screen, renew the bearer token (through a fresh Google access token), record and
// read the month, log out. Everything the program and its WebKit processes print (logs, console prints,
// whatever a crash would print), the page's console and the files the program writes besides its token
// store are searched for every credential the session saw, old and new.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { signInThroughUi, useRig } from './rig.mjs';

// The test browser writes here the address it sends the app back to, which carries the authorization code.
const scratch = mkdtempSync(join(tmpdir(), 'tarnwick-credentials-'));
after(() => rmSync(scratch, { recursive: true, force: true }));
const TRAIL = join(scratch, 'redirects');

const rig = useRig({ env: { TARNWICK_LOG: 'trace', TARNWICK_TEST_BROWSER_TRAIL: TRAIL } });

const storePath = () => join(rig.home, 'Library', 'Application Support', 'com.brovane.tarnwick', 'tarnwick-secure.json');
const stored = () => {
  try {
    return JSON.parse(readFileSync(storePath(), 'utf8'));
  } catch {
    return {};
  }
};
const CREDENTIAL_KEYS = ['api_jwt_token', 'google_access_token', 'google_refresh_token', 'oauth_code_verifier'];

/** Every file under `dir` with its content, the token store left out (keeping them is its job). */
function filesUnder(dir) {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    const path = join(entry.parentPath ?? entry.path, entry.name);
    if (entry.isFile() && path !== storePath()) found.push([path, readFileSync(path, 'latin1')]);
  }
  return found;
}

// The shapes of what the services issue, for the credentials a test cannot learn (the Google access token
// the bearer-token renewal fetches and uses at once): a JWT, a Google access token, an authorization code.
const SHAPES = [/eyJ[\w-]{8,}\.eyJ[\w-]{8,}\.[\w-]{8,}/, /ya29\.[\w-]{16,}/, /(?<![\w/])4(?:\/|%2F)[\w-]{16,}/i];

/** Moves the reference backend's clock forward (a test route, over the backend's own CA). */
function advanceBackendClock(seconds) {
  const origin = new URL(rig.settings.AUTH_API_URL).origin;
  return new Promise((resolve, reject) => {
    const req = request(
      `${origin}/__clock`,
      { method: 'POST', ca: readFileSync(rig.settings.TARNWICK_EXTRA_CA_CERTS), headers: { 'content-type': 'application/json' } },
      (res) => {
        res.resume();
        res.on('end', () => (res.statusCode < 300 ? resolve() : reject(new Error(`POST /__clock: ${res.statusCode}`))));
      },
    );
    req.on('error', reject);
    req.end(JSON.stringify({ advance_seconds: seconds }));
  });
}

test('a signed-in session at trace level shows no credential in output, console or files', async () => {
  const app = await rig.newApp();
  await app.waitForPath('/login');
  await app.recordConsole();

  const secrets = new Set();
  const learn = (...values) => {
    for (const value of values) {
      if (typeof value !== 'string' || value === '') continue;
      secrets.add(value);
      // A JWT's signature alone identifies it too.
      if (value.split('.').length === 3) secrets.add(value.slice(value.lastIndexOf('.') + 1));
    }
  };
  const learnStored = () => {
    const kept = stored();
    learn(...CREDENTIAL_KEYS.map((key) => kept[key]));
    return kept;
  };

  await signInThroughUi(app);
  // The sign-in may still be writing the store when the home screen opens.
  await app.waitFor(() => learnStored().google_refresh_token, { message: 'the signed-in session in the store' });
  const codes = readFileSync(TRAIL, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => new URL(line).searchParams.get('code'));
  assert.equal(codes.length, 1);
  learn(...codes);
  const signedIn = stored();
  assert.ok(signedIn.oauth_code_verifier && signedIn.api_jwt_token, 'the sign-in kept its verifier and bearer token');

  // Renewal: a fresh Google access token for the stored refresh token, and with it a new bearer token. The
  // backend's clock moves on first: a token issued within the same second as the last would be the same.
  await advanceBackendClock(5);
  const renewed = await app.command('refresh_jwt_with_google_token');
  learn(renewed.access_token, renewed.refresh_token);
  assert.notEqual(renewed.access_token, signedIn.api_jwt_token, 'the bearer token was renewed');
  learnStored();

  // A record made on the time clock, then the month read on the history screen.
  const created = await app.command('create_category', { name: '仕事', categoryType: 'duration', color: '#007aff', sortOrder: 0 });
  assert.equal(created.success, true, JSON.stringify(created));
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.click({ role: 'link', name: 'ターンウィック' });
  await app.click({ role: 'button', name: '仕事を開始する' });
  await app.byRole('dialog', '仕事 - 開始');
  await app.type('メモ（任意）', '朝の作業');
  await app.click({ role: 'button', name: '記録する' });
  await app.waitForText('仕事: 開始を記録しました');
  await app.click({ role: 'button', name: '履歴' });
  await app.waitForPath('/history');
  await app.waitForText('朝の作業');

  await app.click({ role: 'button', name: 'プロフィールメニューを開く' });
  await app.click({ role: 'button', name: 'ログアウト' });
  await app.waitForPath('/login');
  const consoleLines = (await app.consoleMessages()).join('\n');
  // Whatever it prints on its way out lands in the output too.
  await app.close();
  const output = rig.appOutput();
  const files = [...filesUnder(rig.home), ...filesUnder(join(rig.work, 'runtime'))];

  // The collection is real: the output holds the detailed lines of the commands this session ran and the
  // user's address where the restored session names it; the console holds the page's own prints.
  for (const line of ['command invoked: start_google_login_via_api', 'command invoked: refresh_jwt_with_google_token',
    'command invoked: record', 'command invoked: get_record_history', 'command invoked: logout']) {
    assert.ok(output.includes(line), `the output lacks "${line}"`);
  }
  assert.match(output, /セッション復元成功.*\(tester@example\.com\)/);
  assert.match(consoleLines, /トークン監視を開始しました/);
  assert.ok(files.length > 0, 'the program wrote files of its own');

  // Bearer tokens old and new (and their signatures), Google's refresh token, the code, the verifier.
  assert.ok(secrets.size >= 6, `only ${secrets.size} credentials learnt`);
  const places = [['the program output', output], ['the page console', consoleLines], ...files];
  for (const [where, text] of places) {
    const leaked = [...secrets].filter((secret) => text.includes(secret) || text.includes(encodeURIComponent(secret)));
    assert.deepEqual(leaked.map((s) => `${s.slice(0, 6)}… (${s.length} chars)`), [], `a credential in ${where}`);
    for (const shape of SHAPES) assert.doesNotMatch(text, shape, `something shaped like a credential in ${where}`);
  }
});
