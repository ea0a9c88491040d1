// Process handling shared by the end-to-end rig (rig.mjs) and the benchmarks (bench/run.mjs): bounded waits,
// the processes under a process (read from /proc), and ending a whole tree. A program started through the
// WebDriver starts WebKit's processes of its own: ending only the one started would leave them running.
// What is handed to track() is killed, with everything under it, when this process ends, even on Ctrl-C.
import { readdirSync, readFileSync } from 'node:fs';

/** Default bound of every wait, in ms. */
export const WAIT_MS = 10_000;

/**
 * Polls `check` until it returns a truthy value, which is returned. Throws after `timeout` ms with `message`
 * and the last value seen. Errors thrown by `check` end the wait at once.
 */
export async function waitUntil(check, { timeout = WAIT_MS, interval = 50, message = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() >= deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${message} (last seen: ${JSON.stringify(last)})`);
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

// The part of /proc/PID/stat after the command name, which may itself hold spaces and parentheses.
function statFields(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

/** Every process id under `root` (children of children too), in the order found. */
export function descendants(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let ppid;
    try {
      ppid = Number(statFields(name)[1]);
    } catch {
      continue; // gone
    }
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(name));
  }
  const found = [];
  for (let i = -1; i < found.length; i++) found.push(...(children.get(i < 0 ? root : found[i]) ?? []));
  return found;
}

/** The process and everything under it. */
export function tree(pid) {
  return [pid, ...descendants(pid)];
}

/** Alive and not a zombie waiting to be reaped. */
export function running(pid) {
  try {
    return statFields(pid)[0] !== 'Z';
  } catch {
    return false;
  }
}

export function signal(pids, sig) {
  for (const pid of pids) {
    try {
      process.kill(pid, sig);
    } catch {
      // already gone
    }
  }
}

/** SIGTERM to the process and everything under it; SIGKILL to whatever still runs after `grace` ms. */
export async function endTree(pid, grace = 3_000) {
  const pids = [...descendants(pid), pid];
  signal(pids, 'SIGTERM');
  try {
    await waitUntil(() => !pids.some(running), { timeout: grace, interval: 20, message: `process ${pid} to end` });
  } catch {
    signal(pids, 'SIGKILL');
  }
}

// What was started and not yet seen to end, for the last-resort cleanup.
const tracked = new Set();

/** Kills `child` and everything under it if it still runs when this process ends. Returns `child`. */
export function track(child) {
  if (child.pid === undefined) return child;
  tracked.add(child.pid);
  child.on('exit', () => tracked.delete(child.pid));
  return child;
}

function killTrackedNow() {
  for (const pid of tracked) signal(tree(pid), 'SIGKILL');
  tracked.clear();
}
process.once('exit', killTrackedNow);
// `on`, not `once`: an interrupted run sends the signal to the whole group and the runner passes it on
// too, and a second one must not find the default handler, which would end us before the cleanup. Exiting
// runs every 'exit' handler, this module's and its users'.
for (const sig of ['SIGINT', 'SIGTERM']) {
  process.on(sig, () => process.exit(128 + (sig === 'SIGINT' ? 2 : 15)));
}
