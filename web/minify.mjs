// Minifies one of the site's scripts for the browser: the source in web/
// (and Emscripten's loader) keep their comments and names for those who
// read them; the site sends about half the bytes, and the browser has less
// to parse before the first move. terser is one of web/'s npm packages.
//
//   node minify.mjs NODE_MODULES INPUT OUTPUT
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [nodeModules, input, output] = process.argv.slice(2);
if (output === undefined) {
  console.error("usage: node minify.mjs NODE_MODULES INPUT OUTPUT");
  process.exit(2);
}
const { minify } = createRequire(path.join(nodeModules, "resolve.js"))("terser");
// Classic scripts: their top-level names (createNinerooms, the service
// worker's handlers) are what other files call, so only local names are
// shortened.
const result = await minify(fs.readFileSync(input, "utf8"), {
  ecma: 2022,
  compress: { passes: 2 },
  mangle: true,
  format: { comments: false },
});
fs.writeFileSync(output, result.code);
