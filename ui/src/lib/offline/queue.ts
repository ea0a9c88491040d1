// The queue as the screens see it: the signed-in user's entries not on the service yet, read again whenever
// the program says they changed ("offline-queue-changed"), and the moments a send is asked for: when the
// session is restored, and when the network monitor finds the network (at once past every retry's wait when
// it was offline before).

import { derived, writable } from 'svelte/store';
import { listen } from '../bridge';
import type { NetworkStatus, OfflineEntry } from '../commands';
import { loadQueue, sendQueue } from './calls';
import { isPending } from './merge';

/** What the program says with "offline-queue-changed". */
export interface QueueChanged {
  reason: 'queued' | 'sent' | 'discarded' | 'resent';
  sent: number;
  refused: number;
  unsent: number;
}

/** The entries not on the service yet (waiting, on their way, refused), oldest first. */
export const offlineEntries = writable<OfflineEntry[]>([]);
/** The entries the time clock and the history show in their place: those still on their way. */
export const pendingEntries = derived(offlineEntries, (list) => list.filter(isPending));
/** Bumped when a send put entries on the service: the screens read their months again. */
export const sentVersion = writable(0);

let latest = 0;

/** Reads the list again; its length (0 when it cannot be read). */
export async function refreshQueue(): Promise<number> {
  const mine = ++latest;
  const queue = await loadQueue();
  // A slower answer to an earlier read never replaces a newer one.
  if (mine !== latest) return queue?.entries.length ?? 0;
  const entries = queue?.entries ?? [];
  offlineEntries.set(entries);
  return entries.length;
}

let listening = false;

function listenOnce(): void {
  if (listening) return;
  listening = true;
  listen<QueueChanged>('offline-queue-changed', (changed) => {
    refreshQueue();
    if (changed.reason === 'sent' && changed.sent > 0) sentVersion.update((n) => n + 1);
  });
}

/** The session is restored: the list is read, and what waits goes. */
export async function startOfflineQueue(): Promise<void> {
  listenOnce();
  if ((await refreshQueue()) > 0) await sendQueue(false);
}

let unsent = 0;
offlineEntries.subscribe((list) => (unsent = list.filter(isPending).length));

/** The network monitor's check: online, what waits goes; back from offline, without waiting out the retries. */
export function networkChecked(status: NetworkStatus, previous: NetworkStatus | null): void {
  if (!status.is_online || unsent === 0) return;
  sendQueue(previous !== null && !previous.is_online);
}

/** Signed out: nothing of the user's is shown any more. */
export function clearQueue(): void {
  latest++;
  offlineEntries.set([]);
}
