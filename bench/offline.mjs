// The offline queue's figures: sending 100 waiting entries, per entry against one `record` command through
// the same tarnwick-bridge, and the launch to the time clock painted with 100 entries waiting against none.
// Entries are kept and sent through the window-less bridge; the window is started plainly, as a user does.
import { endTree } from '../ui/e2e/processes.mjs';
import { backendRequest } from '../ui/e2e/rig.mjs';
import { PROGRAM, QUICK, TRACE, appEnv, report, sleep, stats } from './common.mjs';
import { QUIET_MS } from './felt.mjs';
import { CATEGORIES, monthOf, stamp } from './seed.mjs';

const ENTRIES = 100;
const SEND_ROUNDS = QUICK ? 1 : 3;
const RECORDS_PER_ROUND = QUICK ? 5 : 10;
const MEMO = 'オフライン保存';
// Failed tries in a row before a launch: the first waits 2.5–5 s, the fifth 40–80 s, longer than a launch.
const FAILED_TRIES = 5;
const NUDGES_PASS_MS = 1000;

const one = (key) => CATEGORIES.find((c) => c.key === key);

/** Keeps `count` presses of the one-shot categories, a minute apart back from now, as the dialog would. */
async function keep(bridge, ids, count, tag) {
  const now = Date.now();
  const kept = [];
  for (let i = 0; i < count; i++) {
    const c = one(i % 2 ? 'reading' : 'water');
    const at = new Date(now - (count - i) * 60_000);
    at.setMilliseconds(0);
    const entry = await bridge.ok('queue_offline_record', {
      categoryId: ids[c.key], categoryName: c.name, categoryType: c.categoryType, categoryColor: c.color, unit: c.unit,
      action: 'log', memo: `${MEMO} ${tag} ${i}`, value: 1, pressedAt: stamp(at),
    });
    kept.push({ id: entry.id, memo: `${MEMO} ${tag} ${i}`, pressedAt: stamp(at) });
  }
  return kept;
}

/** The unsent entries of the queue. */
async function unsent(bridge) {
  return (await bridge.ok('get_offline_queue')).unsent;
}

/** The records of this month (and last, for presses just after midnight) made from entries of `tag`. */
async function sentRecords(bridge, tag) {
  const now = new Date();
  const months = [monthOf(now), monthOf(new Date(now.getFullYear(), now.getMonth() - 1, 1))];
  const out = [];
  for (const m of months) out.push(...(await bridge.ok('get_record_history', m)).records.filter((r) => (r.memo ?? '').startsWith(`${MEMO} ${tag} `)));
  return out;
}

/**
 * Sends `ENTRIES` kept entries ("今すぐ送信": POST, the month read to find the record, PUT with the moment
 * pressed), per entry, against one `record` command through the same bridge, before and after. Checks that
 * each was stored once at its moment, then deletes them, so that the month stays as the other figures had it.
 */
async function sendFigure({ bridge, ids }) {
  const perEntry = [];
  const record = [];
  const oneRecord = async () => {
    const t0 = performance.now();
    await bridge.ok('record', { action: 'log', categoryId: ids.water, memo: null, slackUserId: null, value: 1 });
    record.push(performance.now() - t0);
  };
  for (let round = 0; round < SEND_ROUNDS; round++) {
    for (let i = 0; i < RECORDS_PER_ROUND / 2; i++) await oneRecord();
    // Every answer of the record API nudges the queue in the background (any process's, through the shared
    // store): let those nudges pass before the entries are kept, then check that none of them went.
    await sleep(NUDGES_PASS_MS);
    const tag = `s${round}`;
    const kept = await keep(bridge, ids, ENTRIES, tag);
    const queue = await bridge.ok('get_offline_queue');
    if (queue.unsent !== ENTRIES || queue.entries.some((e) => e.state !== 'waiting' || e.attempts !== 0)) {
      throw new Error(`the kept entries began to go before the send (${queue.unsent} of ${ENTRIES} waiting)`);
    }
    const done = bridge.nextEvent('offline-queue-changed', (p) => {
      if (TRACE) console.error(`    offline-queue-changed ${JSON.stringify(p)}`);
      return p.reason === 'sent' && p.unsent === 0;
    }, 300_000);
    const t0 = performance.now();
    const started = await bridge.ok('send_offline_queue', { now: true });
    if (!started.started) throw new Error(`the send did not start: ${JSON.stringify(started)}`);
    const changed = await done;
    perEntry.push((performance.now() - t0) / ENTRIES);
    if (changed.sent !== ENTRIES) throw new Error(`${changed.sent} of ${ENTRIES} entries sent`);
    for (let i = 0; i < RECORDS_PER_ROUND / 2; i++) await oneRecord();
    // Stored once each, at the moment pressed.
    const made = await sentRecords(bridge, tag);
    const byMemo = new Map(made.map((r) => [r.memo, r]));
    const wrong = kept.filter((k) => !byMemo.has(k.memo) || Date.parse(byMemo.get(k.memo).datetime) !== Date.parse(k.pressedAt));
    if (made.length !== ENTRIES || wrong.length > 0) {
      throw new Error(`the send stored ${made.length} records for ${ENTRIES} entries; ${wrong.length} missing or at another time`);
    }
    for (const r of made) await bridge.ok('delete_record', { id: r.id });
    if (TRACE) console.error(`    send: ${perEntry.at(-1).toFixed(1)} ms per entry`);
  }
  report({
    id: 'offline_send',
    figure: `send ${ENTRIES} waiting entries, per entry`,
    unit: 'ms',
    ours: stats(perEntry),
    baseline: stats(record),
    goal: { ratio_at_most: 3 },
    about: `${ENTRIES} kept presses (one-shot, two categories) sent with "今すぐ送信" through tarnwick-bridge, from the command to the event that none is left, per entry (a POST, the month read to find the record, a PUT with the moment pressed; each checked stored once at its moment); baseline: one record command through the same bridge, before and after each send`,
  });
}

/**
 * Holds the kept entries back: the first of each category's is refused with 503 `FAILED_TRIES` times, so it
 * waits out a backoff longer than a launch, and the others wait behind it (a category's entries go in order).
 */
async function holdBack(rig, bridge) {
  for (let i = 0; i < FAILED_TRIES; i++) {
    await backendRequest(rig, 'POST', '/__faults', { route: '/record/desktop/record', method: 'POST', kind: 'status', status: 503, count: 2 });
    const tried = bridge.nextEvent('offline-queue-changed', (p) => p.reason === 'sent');
    await bridge.ok('send_offline_queue', { now: true });
    const changed = await tried;
    await backendRequest(rig, 'DELETE', '/__faults');
    if (changed.sent !== 0 || changed.unsent !== ENTRIES) throw new Error(`holding the entries back: ${JSON.stringify(changed)}`);
  }
}

/** Each unsent entry's id, state and tries. */
async function queueState(bridge) {
  const queue = await bridge.ok('get_offline_queue');
  return `${queue.unsent}: ${queue.entries.map((e) => `${e.id}/${e.state}/${e.attempts}`).join(' ')}`;
}

/** Sends what waits (faults cleared) and deletes the records it made from entries of `tag`. */
async function sendAndDelete(bridge, tag) {
  const done = bridge.nextEvent('offline-queue-changed', (p) => p.reason === 'sent' && p.unsent === 0);
  await bridge.ok('send_offline_queue', { now: true });
  await done;
  const made = await sentRecords(bridge, tag);
  if (made.length !== ENTRIES) throw new Error(`${made.length} records stored for ${ENTRIES} entries of ${tag}`);
  for (const r of made) await bridge.ok('delete_record', { id: r.id });
}

/**
 * Start to the time clock painted (the screen's last change before it stays still), with `ENTRIES` entries
 * waiting (shown in the states, the heat map and the header's badge) against none, in turns, one of each
 * first not counted. The entries wait out a backoff, so the start does not send them (its own reads would).
 */
async function paintFigure({ rig, screen, bridge, ids, runs }) {
  const env = appEnv(rig);
  const withEntries = [];
  const without = [];
  for (let i = -1; i < runs; i++) {
    const a = await screen.startPainted(PROGRAM, [], env, { quiet: QUIET_MS });
    await endTree(a.child.pid);
    const tag = `p${i + 1}`;
    await keep(bridge, ids, ENTRIES, tag);
    await holdBack(rig, bridge);
    // The entries as the start finds them: the first of each category tried ("sending", its outcome to be
    // looked up when it is due), the others waiting behind it.
    const held = await queueState(bridge);
    const b = await screen.startPainted(PROGRAM, [], env, { quiet: QUIET_MS });
    await endTree(b.child.pid);
    const left = await queueState(bridge);
    if (left !== held) {
      throw new Error(`the start worked on kept entries (before: ${held.slice(0, 200)}; after: ${left.slice(0, 200)}): the figure would not be of waiting ones`);
    }
    await sendAndDelete(bridge, tag);
    if (TRACE) console.error(`    launch without ${Math.round(a.ms)}, with ${ENTRIES} waiting ${Math.round(b.ms)}`);
    if (i < 0) continue;
    without.push(a.ms);
    withEntries.push(b.ms);
  }
  report({
    id: 'offline_launch',
    figure: `launch → time clock painted, ${ENTRIES} entries waiting`,
    unit: 'ms',
    ours: stats(withEntries),
    baseline: stats(without),
    goal: { ratio_at_most: 1.1 },
    about: `start to the time clock painted (signed in, with data) with ${ENTRIES} kept presses of today waiting (held back by a backoff, so not sent meanwhile); baseline: the same start with none, in turns`,
  });
}

export async function offlineFigures({ rig, screen, bridge, ids, runs }) {
  if ((await unsent(bridge)) !== 0) throw new Error('entries wait in the queue before the offline figures');
  await sendFigure({ bridge, ids });
  await paintFigure({ rig, screen, bridge, ids, runs });
}
