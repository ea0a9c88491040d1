// The two notification surfaces: a stack of toasts, and one message banner at a time.
import { writable } from 'svelte/store';

export type ToastType = 'success' | 'error' | 'warning' | 'info';
export interface Toast {
  id: string;
  message: string;
  type: ToastType;
  /** Milliseconds before it removes itself; 0 keeps it until dismissed. */
  duration: number;
}

/** Error toasts stay longer than the default so there is time to read them. */
export const ERROR_TOAST_MS = 5000;
const MESSAGE_MS = 5000;

function toastId(): string {
  let id = '';
  while (id.length < 7) id += Math.floor(Math.random() * 36).toString(36);
  return id;
}

function createToastStore() {
  const { subscribe, update } = writable<Toast[]>([]);
  const timers = new Map<string, ReturnType<typeof setTimeout>>();

  function remove(id: string): void {
    clearTimeout(timers.get(id));
    timers.delete(id);
    update((list) => list.filter((t) => t.id !== id));
  }

  function add(message: string, type: ToastType = 'info', duration = 3000): string {
    const toast: Toast = { id: toastId(), message, type, duration };
    update((list) => [...list, toast]);
    if (duration > 0) timers.set(toast.id, setTimeout(() => remove(toast.id), duration));
    return toast.id;
  }

  function clear(): void {
    for (const timer of timers.values()) clearTimeout(timer);
    timers.clear();
    update(() => []);
  }

  return { subscribe, add, remove, clear };
}

export const toastStore = createToastStore();

export function showToast(message: string, type: ToastType = 'info', duration = 3000): string {
  return toastStore.add(message, type, duration);
}

export function showErrorToast(message: string): string {
  return toastStore.add(message, 'error', ERROR_TOAST_MS);
}

export type MessageType = 'success' | 'error' | 'info';
export interface Message {
  id: number;
  text: string;
  type: MessageType;
}

function createMessageStore() {
  const { subscribe, set, update } = writable<Message | null>(null);
  let nextId = 1;

  function show(text: string, type: MessageType = 'info'): void {
    const message = { id: nextId++, text, type };
    set(message);
    // Each message hides only itself: a newer one that replaced it keeps its own five seconds.
    setTimeout(() => update((current) => (current?.id === message.id ? null : current)), MESSAGE_MS);
  }

  return { subscribe, show, hide: () => set(null) };
}

export const messageStore = createMessageStore();
