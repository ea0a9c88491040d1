/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The program's version, from the CMake project; set by the build. */
  readonly VITE_TARNWICK_VERSION?: string;
}
