import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import * as session from '../../src/lib/session';
import { profile } from '../support/fakeBridge';

describe('session state', () => {
  it('changes as a whole: whoever hears of the sign-out no longer finds the profile, and the id outlives it', () => {
    session.setLoggedIn(profile);
    const seen: unknown[] = [];
    const stop = session.isAuthenticated.subscribe((signedIn) => seen.push([signedIn, get(session.userProfile)]));
    session.setAuthError('denied');
    stop();
    expect(seen).toEqual([[true, profile], [false, null]]);
    expect(get(session.currentUserId)).toBe('u-1');
    session.resetSession();
    expect(get(session.currentUserId)).toBeNull();
  });

  it('a re-authentication request ends the session only when it requires it', () => {
    session.setLoggedIn(profile);
    session.setReauthRequired({ requires_reauth: false, user_message: 'soon' });
    expect(get(session.isAuthenticated)).toBe(true);
    expect(get(session.errorMessage)).toBe('soon');
    session.setReauthRequired({ requires_reauth: true, user_message: 'now' });
    expect(get(session.isAuthenticated)).toBe(false);
    expect(get(session.loginStatus)).toBe('TokenExpired');
    session.resetSession();
    expect(get(session.loginStatus)).toBe('Checking');
    expect(get(session.reauthRequired)).toBeNull();
  });
});
