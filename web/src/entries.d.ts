// Written by web/gen_tables.py from capi/vga13.h and driver/frame/entry_list.h:
// do not edit; run `python3 web/gen_tables.py .` from the source root.
import type { Far, FarLike } from './index.js';

/** A method for every entry of the driver. */
export interface EntryMethods {
  /** CopyRect: slot 7, 8 argument words, result None (vga13_copy_rect). */
  copyRect(sx: number, sy: number, dx: number, dy: number, w: number, h: number, srcPage: number, dstPage: number): void;
  /** PutBlock: slot 8, 6 argument words, result None (vga13_put_block). */
  putBlock(col: number, row: number, w: number, h: number, block: FarLike): void;
  /** PutBlockPage0: slot 9, 6 argument words, result None (vga13_put_block_page0). */
  putBlockPage0(col: number, row: number, w: number, h: number, block: FarLike): void;
  /** CopyPage: slot 10, 2 argument words, result None (vga13_copy_page). */
  copyPage(src: number, dst: number): void;
  /** SetSpriteColors: slot 11, 2 argument words, result None (vga13_set_sprite_colors). */
  setSpriteColors(colors: FarLike): void;
  /** BuildShadeTable: slot 12, 6 argument words, result DxAx (vga13_build_shade_table). */
  buildShadeTable(palette: FarLike, copy: FarLike, reference: number, factor: number): Far;
  /** CopyBlock: slot 13, 8 argument words, result None (vga13_copy_block). */
  copyBlock(sc: number, sr: number, dc: number, dr: number, w: number, h: number, srcPage: number, dstPage: number): void;
  /** ClearPage: slot 14, 0 argument words, result None (vga13_clear_page). */
  clearPage(): void;
  /** DrawPackedSpriteRecolored: slot 15, 5 argument words, result None (vga13_draw_packed_sprite_recolored). */
  drawPackedSpriteRecolored(page: number, sprite: FarLike, x: number, y: number): void;
  /** DrawLine: slot 17, 5 argument words, result None (vga13_draw_line). */
  drawLine(x1: number, y1: number, x2: number, y2: number, colour: number): void;
  /** DrawSprite: slot 18, 5 argument words, result None (vga13_draw_sprite). */
  drawSprite(page: number, sprite: FarLike, x: number, y: number): void;
  /** NoOp19: slot 19, no arguments, called by slot. */
  noOp19(): void;
  /** NoOp20: slot 20, no arguments, called by slot. */
  noOp20(): void;
  /** SetRemapPasses: slot 21, 1 argument words, result Ax (vga13_set_remap_passes). */
  setRemapPasses(passes: number): number;
  /** FillRect: slot 22, 5 argument words, result None (vga13_fill_rect). */
  fillRect(x1: number, y1: number, x2: number, y2: number, colour: number): void;
  /** GetPixel: slot 23, 2 argument words, result Ax (vga13_get_pixel). */
  getPixel(x: number, y: number): number;
  /** NoOp24: slot 24, no arguments, called by slot. */
  noOp24(): void;
  /** NoOp25: slot 25, no arguments, called by slot. */
  noOp25(): void;
  /** GetBlock: slot 26, 6 argument words, result Ax (vga13_get_block). */
  getBlock(col: number, row: number, w: number, h: number, block: FarLike): number;
  /** GrabPackedSprite: slot 27, 4 argument words, result DxAx (vga13_grab_packed_sprite). */
  grabPackedSprite(x: number, y: number, w: number, h: number): Far;
  /** GrabRunSprite: slot 28, 4 argument words, result DxAx (vga13_grab_run_sprite). */
  grabRunSprite(x: number, y: number, w: number, h: number): Far;
  /** NoOp29: slot 29, no arguments, called by slot. */
  noOp29(): void;
  /** NoOp30: slot 30, no arguments, called by slot. */
  noOp30(): void;
  /** SetShadowMode: slot 31, 1 argument words, result Ax (vga13_set_shadow_mode). */
  setShadowMode(mode: number): number;
  /** NoOp32: slot 32, no arguments, called by slot. */
  noOp32(): void;
  /** NoOp33: slot 33, no arguments, called by slot. */
  noOp33(): void;
  /** NoOp34: slot 34, no arguments, called by slot. */
  noOp34(): void;
  /** NoOp35: slot 35, no arguments, called by slot. */
  noOp35(): void;
  /** PutPixel: slot 36, 3 argument words, result None (vga13_put_pixel). */
  putPixel(x: number, y: number, colour: number): void;
  /** RestoreSpriteClip: slot 37, 0 argument words, result None (vga13_restore_sprite_clip). */
  restoreSpriteClip(): void;
  /** DrawPackedSpriteRecoloredMirrored: slot 38, 5 argument words, result None (vga13_draw_packed_sprite_recolored_mirrored). */
  drawPackedSpriteRecoloredMirrored(page: number, sprite: FarLike, x: number, y: number): void;
  /** DrawSpriteMirrored: slot 39, 5 argument words, result None (vga13_draw_sprite_mirrored). */
  drawSpriteMirrored(page: number, sprite: FarLike, x: number, y: number): void;
  /** SaveSpriteClipFull: slot 41, 0 argument words, result None (vga13_save_sprite_clip_full). */
  saveSpriteClipFull(): void;
  /** NoOp42: slot 42, no arguments, called by slot. */
  noOp42(): void;
  /** ShrinkPackedSprite: slot 43, 4 argument words, result AxClobbered (vga13_shrink_packed_sprite). */
  shrinkPackedSprite(src: FarLike, dst: FarLike): void;
  /** GetBlockPage0: slot 44, 6 argument words, result Ax (vga13_get_block_page0). */
  getBlockPage0(col: number, row: number, w: number, h: number, block: FarLike): number;
  /** SetLineClip: slot 45, 4 argument words, result None (vga13_set_line_clip). */
  setLineClip(xmin: number, ymin: number, xmax: number, ymax: number): void;
  /** SetSpriteClip: slot 46, 4 argument words, result None (vga13_set_sprite_clip). */
  setSpriteClip(left: number, right: number, top: number, bottom: number): void;
  /** SetRemapTable: slot 47, 2 argument words, result DxAx (vga13_set_remap_table). */
  setRemapTable(table: FarLike): Far;
  /** SetPalette: slot 48, 4 argument words, result None (vga13_set_palette). */
  setPalette(palette: FarLike, first: number, last: number): void;
  /** ZeroQuery: slot 49, 0 argument words, result DxAx (vga13_zero_query). */
  zeroQuery(): Far;
  /** NoOp50: slot 50, no arguments, called by slot. */
  noOp50(): void;
  /** BlockSize: slot 51, 2 argument words, result Ax (vga13_block_size). */
  blockSize(w: number, h: number): number;
  /** DrawText: slot 52, 6 argument words, result None (vga13_draw_text). */
  drawText(text: FarLike, x: number, y: number, fg: number, bg: number): void;
}
