// What the network monitor last found, for the header's status dot: null until its first check, and again
// once it stops. The dot is red while signed out, else green online, amber when only some of the checked
// hosts answered, grey offline; before the first check the restored session is taken as online.
import { writable } from 'svelte/store';
import type { NetworkStatus } from './commands';

export const networkStatus = writable<NetworkStatus | null>(null);

export type DotTone = 'signed-out' | 'online' | 'partial' | 'offline';

/** The dot's colour and its tooltip. */
export function statusDot(signedIn: boolean, status: NetworkStatus | null): { tone: DotTone; text: string } {
  if (!signedIn) return { tone: 'signed-out', text: 'ログインしていません' };
  switch (status?.connectivity_status) {
    case 'PartiallyOnline':
      return { tone: 'partial', text: '一部の接続先に接続できません' };
    case 'Offline':
      return { tone: 'offline', text: 'オフライン' };
    default:
      return { tone: 'online', text: 'オンライン' };
  }
}
