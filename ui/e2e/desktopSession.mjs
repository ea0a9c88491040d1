// A desktop session for the end-to-end tests and the benchmarks: a private session bus that activates none of
// the machine's services, and a panel on it (tarnwick-test-tray-host: the tests' StatusNotifierWatcher with its
// host, reading the tray as a shell reads it). Both are tracked (processes.mjs): they end with this process.
import { spawn } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { endTree, track } from './processes.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const SESSION_CONF = resolve(here, '..', '..', 'tests', 'support', 'private_session.conf');

/** Starts the bus and the panel; `address` is DBUS_SESSION_BUS_ADDRESS for the programs of the session. */
export async function startDesktopSession(buildDir) {
  const bus = track(
    spawn('dbus-daemon', [`--config-file=${SESSION_CONF}`, '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    }),
  );
  const lines = createInterface({ input: bus.stdout })[Symbol.asyncIterator]();
  const address = (await lines.next()).value;
  if (!address) throw new Error('dbus-daemon printed no address');
  const panel = track(
    spawn(join(buildDir, 'tarnwick-test-tray-host'), [], {
      env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: address },
      stdio: ['pipe', 'pipe', 'ignore'],
    }),
  );
  const answers = createInterface({ input: panel.stdout })[Symbol.asyncIterator]();
  if ((await answers.next()).value !== 'READY') throw new Error(`${join(buildDir, 'tarnwick-test-tray-host')} did not start: build first`);
  // One request line, one answer line, one request at a time.
  const ask = async (request) => {
    panel.stdin.write(`${request}\n`);
    return (await answers.next()).value;
  };
  return {
    address,
    /** The tray's menu as a person sees it ("仕事: 開始", "-", …); [] while no item is registered. */
    trayLabels: async () => JSON.parse(await ask('labels')),
    /** Presses the tray's item of that label. */
    clickTray: async (label) => {
      const answer = await ask(`click ${label}`);
      if (answer !== 'ok') throw new Error(`the tray has no ${label}: ${answer}`);
    },
    async stop() {
      await endTree(panel.pid);
      await endTree(bus.pid);
    },
  };
}
