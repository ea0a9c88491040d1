// Keeps the program's tray, command line and reminders on the time clock's state, whatever screen the window
// shows and whether it is shown at all: the state is computed here, app-wide, from the records, and published
// whenever it changes — at sign-in and sign-out, when records change (the program says so with
// "records-changed", whichever screen or process recorded), when the category list or the preferences change,
// and when the work day turns over. It also takes the program's "open-record-dialog" (the tray's one-shot
// entry) to the time clock screen, which opens the dialog.

import { get, writable, type Readable } from 'svelte/store';
import { listen as listenToProgram } from '../bridge';
import type { Category, HistoryRecord } from '../commands';
import { categories as categoryList } from '../categories';
import { pageClock, type Clock } from '../attendance/clock';
import { loadPreferences, preferences, type Preferences } from '../preferences';
import { currentPath, navigate } from '../router';
import { currentUserId, session } from '../session';
import { loadDesktopCategories, loadDesktopRecords, publishClockState } from './calls';
import { SIGNED_OUT, clockState, stateKey, type ClockState } from './publish';

const MINUTE = 60_000;

export interface RecordDialogRequest {
  categoryId: number;
  action: string;
}

const dialogRequest = writable<RecordDialogRequest | null>(null);
/** A record dialog the program asked for, until the time clock screen takes it. */
export const recordDialogRequest: Readable<RecordDialogRequest | null> = { subscribe: dialogRequest.subscribe };

/** The time clock screen has opened the dialog asked for (or cannot: the category is gone). */
export function takeRecordDialogRequest(): void {
  dialogRequest.set(null);
}

export interface DesktopDeps {
  clock?: Clock;
  listen?: typeof listenToProgram;
}

/** Starts publishing; returns the stop. Once per page. */
export function startDesktop({ clock = pageClock(), listen = listenToProgram }: DesktopDeps = {}): () => void {
  let stopped = false;
  let signedIn = false;
  let loading = false;
  let again = false;
  let cached: { categories: Category[]; records: HistoryRecord[]; prefs: Preferences } | null = null;
  let lastKey: string | null = null;
  let timer: unknown = null;

  const publish = (state: ClockState, always: boolean) => {
    const key = stateKey(state);
    if (!always && key === lastKey) return;
    lastKey = key;
    void publishClockState(state);
  };

  const derive = (always: boolean) => {
    if (!signedIn || !cached) return;
    const now = new Date(clock.now());
    publish(clockState({ userId: get(currentUserId), ...cached, now }), always);
  };

  // Reads what the state is made of and publishes it; a change while it reads makes it read again after.
  const refresh = async () => {
    if (stopped || !signedIn) return;
    if (loading) {
      again = true;
      return;
    }
    loading = true;
    try {
      do {
        again = false;
        const prefs = await loadPreferences();
        const now = new Date(clock.now());
        const [categories, records] = await Promise.all([loadDesktopCategories(), loadDesktopRecords(now, prefs)]);
        if (stopped || !signedIn) return;
        if (categories && records) {
          cached = { categories, records, prefs: get(preferences) };
          derive(true);
        }
      } while (again && !stopped && signedIn);
    } finally {
      loading = false;
    }
  };

  // Every minute, also while the window is hidden: the work day may have turned over. Nothing is read.
  const schedule = () => {
    if (stopped) return;
    const now = clock.now();
    timer = clock.setTimeout(() => {
      timer = null;
      derive(false);
      schedule();
    }, MINUTE - (((now % MINUTE) + MINUTE) % MINUTE));
  };

  const stops = [
    session.subscribe((s) => {
      if (s.isAuthenticated && !signedIn) {
        signedIn = true;
        void refresh();
      } else if (!s.isAuthenticated && s.loginStatus !== 'Checking' && (signedIn || lastKey === null)) {
        signedIn = false;
        cached = null;
        publish(SIGNED_OUT, false);
      }
    }),
    listen('records-changed', () => void refresh()),
    // A category added, renamed or removed on the category screen: the same records, other names and rows.
    categoryList.subscribe((list) => {
      if (cached && list !== cached.categories) {
        cached = { ...cached, categories: list };
        derive(false);
      }
    }),
    preferences.subscribe((prefs) => {
      if (cached && prefs !== cached.prefs) void refresh();
    }),
    listen<RecordDialogRequest>('open-record-dialog', (request) => {
      if (typeof request?.categoryId !== 'number' || typeof request?.action !== 'string') return;
      dialogRequest.set({ categoryId: request.categoryId, action: request.action });
      if (get(currentPath) !== '/') navigate('/');
    }),
  ];
  schedule();
  return () => {
    stopped = true;
    if (timer !== null) clock.clearTimeout(timer);
    stops.forEach((stop) => stop());
  };
}
