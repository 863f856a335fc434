/// <reference types="vite/client" />

/** True in the development server and the "fake" build, false in the embedded page. */
declare const __FAKE_BACKEND__: boolean;
