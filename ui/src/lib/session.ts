// The client-side session state every screen reads, and the only operations that change it.
import { writable } from 'svelte/store';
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

export const isAuthenticated = writable(false);
export const userProfile = writable<UserProfile | null>(null);
export const loginStatus = writable<UiLoginStatus>('Checking');
export const reauthRequired = writable<ReauthStatus | null>(null);
export const errorMessage = writable<string | null>(null);
export const lastLoginTime = writable<Date | null>(null);
export const currentUser = writable<CurrentUser | null>(null);
export const currentUserId = writable<string | null>(null);

export function setLoggedIn(profile: UserProfile): void {
  isAuthenticated.set(true);
  userProfile.set(profile);
  loginStatus.set('LoggedIn');
  reauthRequired.set(null);
  errorMessage.set(null);
  lastLoginTime.set(new Date());
  currentUser.set({ id: profile.id, email: profile.email, name: profile.name, picture: profile.picture ?? null });
  currentUserId.set(profile.id);
}

export function setAuthError(message: string): void {
  isAuthenticated.set(false);
  userProfile.set(null);
  loginStatus.set({ Error: message });
  errorMessage.set(message);
}

export function setReauthRequired(status: ReauthStatus): void {
  reauthRequired.set(status);
  errorMessage.set(status.user_message);
  if (status.requires_reauth) {
    isAuthenticated.set(false);
    loginStatus.set('TokenExpired');
  }
}

export function resetSession(): void {
  isAuthenticated.set(false);
  userProfile.set(null);
  loginStatus.set('Checking');
  reauthRequired.set(null);
  errorMessage.set(null);
  lastLoginTime.set(null);
  currentUser.set(null);
  currentUserId.set(null);
}
