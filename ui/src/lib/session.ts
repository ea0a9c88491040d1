// The client-side session state every screen reads, and the only operations that change it. The state is
// one object, changed as a whole by each operation, so no screen ever sees half of a change (signed out but
// still holding the profile); the stores screens read are views of it.
import { derived, writable, type Readable } from 'svelte/store';
import type { DetailedLoginStatus, LoginStatus, ReauthenticationRequest, UserProfile } from './commands';

export type UiLoginStatus = 'Checking' | LoginStatus;
export interface CurrentUser {
  id: string;
  email: string;
  name: string;
  picture: string | null;
}
/** What the backend sends when re-authentication is needed (either record shape carries these two). */
export type ReauthStatus = Pick<ReauthenticationRequest, 'requires_reauth' | 'user_message'> &
  Partial<ReauthenticationRequest | DetailedLoginStatus>;

export interface SessionState {
  /** The UI considers the user signed in. */
  isAuthenticated: boolean;
  /** The last profile received. */
  userProfile: UserProfile | null;
  /** The sign-in state the sign-in screen shows. */
  loginStatus: UiLoginStatus;
  /** Set when the backend says re-authentication is needed. */
  reauthRequired: ReauthStatus | null;
  /** The last authentication error text. */
  errorMessage: string | null;
  /** What the backend said about that error beyond its short title (a sign-in's "auth-error" carries both). */
  errorDetails: string | null;
  /** When a sign-in last succeeded. */
  lastLoginTime: Date | null;
  /** A compact copy of the profile; it outlives an authentication error, until the session is reset. */
  currentUser: CurrentUser | null;
}

const INITIAL: SessionState = {
  isAuthenticated: false,
  userProfile: null,
  loginStatus: 'Checking',
  reauthRequired: null,
  errorMessage: null,
  errorDetails: null,
  lastLoginTime: null,
  currentUser: null,
};

const state = writable<SessionState>(INITIAL);
const change = (changes: Partial<SessionState>) => state.update((s) => ({ ...s, ...changes }));
const view = <K extends keyof SessionState>(key: K): Readable<SessionState[K]> => derived(state, (s) => s[key]);

export const session: Readable<SessionState> = { subscribe: state.subscribe };
export const isAuthenticated = view('isAuthenticated');
export const userProfile = view('userProfile');
export const loginStatus = view('loginStatus');
export const reauthRequired = view('reauthRequired');
export const errorMessage = view('errorMessage');
export const errorDetails = view('errorDetails');
export const lastLoginTime = view('lastLoginTime');
export const currentUser = view('currentUser');
/** The profile's id; the time clock sends it with every record. */
export const currentUserId = derived(state, (s) => s.currentUser?.id ?? null);

export function setLoggedIn(profile: UserProfile): void {
  change({
    isAuthenticated: true,
    userProfile: profile,
    loginStatus: 'LoggedIn',
    reauthRequired: null,
    errorMessage: null,
    errorDetails: null,
    lastLoginTime: new Date(),
    currentUser: { id: profile.id, email: profile.email, name: profile.name, picture: profile.picture ?? null },
  });
}

export function setAuthError(message: string, details: string | null = null): void {
  change({ isAuthenticated: false, userProfile: null, loginStatus: { Error: message }, errorMessage: message, errorDetails: details });
}

/** The sign-in state as the sign-in screen learns it (the program's answer, or "LoggingIn" as it starts one). */
export function setLoginStatus(status: UiLoginStatus): void {
  change({ loginStatus: status });
}

export function setReauthRequired(status: ReauthStatus): void {
  change({
    reauthRequired: status,
    errorMessage: status.user_message,
    errorDetails: null,
    ...(status.requires_reauth ? { isAuthenticated: false, loginStatus: 'TokenExpired' as const } : {}),
  });
}

export function resetSession(): void {
  state.set(INITIAL);
}
