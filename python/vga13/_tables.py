# Written by python/gen_tables.py from capi/vga13.h and driver/frame/entry_list.h:
# do not edit; run `python3 python/gen_tables.py .` from the source root.
# fmt: off

VERSION = '1.0.0'

# The C functions: name -> (result, [(parameter, ctypes type)]).
FUNCTIONS = {
    'vga13_version': ('c_char_p', []),
    'vga13_last_error': ('c_char_p', []),
    'vga13_create': ('c_int', [('options', 'POINTER(Options)'), ('out', 'POINTER(c_void_p)')]),
    'vga13_destroy': ('None', [('host', 'c_void_p')]),
    'vga13_get_isa': ('c_int', [('host', 'c_void_p'), ('name', 'POINTER(c_char_p)')]),
    'vga13_set_page': ('c_int', [('host', 'c_void_p'), ('word', 'c_uint'), ('segment', 'c_uint16')]),
    'vga13_get_page': ('c_int', [('host', 'c_void_p'), ('word', 'c_uint'), ('segment', 'POINTER(c_uint16)')]),
    'vga13_set_current_page': ('c_int', [('host', 'c_void_p'), ('page', 'c_uint16')]),
    'vga13_get_current_page': ('c_int', [('host', 'c_void_p'), ('page', 'POINTER(c_uint16)')]),
    'vga13_set_font': ('c_int', [('host', 'c_void_p'), ('font', 'Far')]),
    'vga13_get_font': ('c_int', [('host', 'c_void_p'), ('font', 'POINTER(Far)')]),
    'vga13_read_page': ('c_int', [('host', 'c_void_p'), ('word', 'c_uint'), ('out', 'c_void_p'), ('size', 'c_size_t')]),
    'vga13_read_dac': ('c_int', [('host', 'c_void_p'), ('out', 'c_void_p'), ('size', 'c_size_t')]),
    'vga13_read_memory': ('c_int', [('host', 'c_void_p'), ('at', 'Far'), ('out', 'c_void_p'), ('size', 'c_size_t')]),
    'vga13_write_memory': ('c_int', [('host', 'c_void_p'), ('at', 'Far'), ('bytes', 'c_void_p'), ('size', 'c_size_t')]),
    'vga13_place': ('c_int', [('host', 'c_void_p'), ('bytes', 'c_void_p'), ('size', 'c_size_t'), ('out', 'POINTER(Far)')]),
    'vga13_place_string': ('c_int', [('host', 'c_void_p'), ('text', 'c_char_p'), ('out', 'POINTER(Far)')]),
    'vga13_reserve': ('c_int', [('host', 'c_void_p'), ('size', 'c_size_t'), ('out', 'POINTER(Far)')]),
    'vga13_release': ('c_int', [('host', 'c_void_p'), ('block', 'Far')]),
    'vga13_frame_size': ('c_int', [('scale', 'c_uint'), ('aspect', 'c_int'), ('pitch', 'c_size_t'), ('width', 'POINTER(c_uint)'), ('height', 'POINTER(c_uint)'), ('bytes', 'POINTER(c_size_t)')]),
    'vga13_frame': ('c_int', [('host', 'c_void_p'), ('word', 'c_uint'), ('out', 'c_void_p'), ('size', 'c_size_t'), ('order', 'c_int'), ('scale', 'c_uint'), ('aspect', 'c_int'), ('pitch', 'c_size_t')]),
    'vga13_copy_rect': ('c_int', [('host', 'c_void_p'), ('sx', 'c_int16'), ('sy', 'c_int16'), ('dx', 'c_int16'), ('dy', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('src_page', 'c_uint16'), ('dst_page', 'c_uint16')]),
    'vga13_put_block': ('c_int', [('host', 'c_void_p'), ('col', 'c_int16'), ('row', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('block', 'Far')]),
    'vga13_put_block_page0': ('c_int', [('host', 'c_void_p'), ('col', 'c_int16'), ('row', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('block', 'Far')]),
    'vga13_copy_page': ('c_int', [('host', 'c_void_p'), ('src', 'c_uint16'), ('dst', 'c_uint16')]),
    'vga13_set_sprite_colors': ('c_int', [('host', 'c_void_p'), ('colors', 'Far')]),
    'vga13_build_shade_table': ('c_int', [('host', 'c_void_p'), ('palette', 'Far'), ('copy', 'Far'), ('reference', 'c_uint16'), ('factor', 'c_uint16'), ('table', 'POINTER(Far)')]),
    'vga13_copy_block': ('c_int', [('host', 'c_void_p'), ('sc', 'c_int16'), ('sr', 'c_int16'), ('dc', 'c_int16'), ('dr', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('src_page', 'c_uint16'), ('dst_page', 'c_uint16')]),
    'vga13_clear_page': ('c_int', [('host', 'c_void_p')]),
    'vga13_draw_packed_sprite_recolored': ('c_int', [('host', 'c_void_p'), ('page', 'c_uint16'), ('sprite', 'Far'), ('x', 'c_int16'), ('y', 'c_int16')]),
    'vga13_draw_line': ('c_int', [('host', 'c_void_p'), ('x1', 'c_int16'), ('y1', 'c_int16'), ('x2', 'c_int16'), ('y2', 'c_int16'), ('colour', 'c_uint16')]),
    'vga13_draw_sprite': ('c_int', [('host', 'c_void_p'), ('page', 'c_uint16'), ('sprite', 'Far'), ('x', 'c_int16'), ('y', 'c_int16')]),
    'vga13_set_remap_passes': ('c_int', [('host', 'c_void_p'), ('passes', 'c_uint16'), ('previous', 'POINTER(c_uint16)')]),
    'vga13_fill_rect': ('c_int', [('host', 'c_void_p'), ('x1', 'c_int16'), ('y1', 'c_int16'), ('x2', 'c_int16'), ('y2', 'c_int16'), ('colour', 'c_uint16')]),
    'vga13_get_pixel': ('c_int', [('host', 'c_void_p'), ('x', 'c_int16'), ('y', 'c_int16'), ('colour', 'POINTER(c_uint16)')]),
    'vga13_get_block': ('c_int', [('host', 'c_void_p'), ('col', 'c_int16'), ('row', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('block', 'Far'), ('result', 'POINTER(c_uint16)')]),
    'vga13_grab_packed_sprite': ('c_int', [('host', 'c_void_p'), ('x', 'c_uint16'), ('y', 'c_uint16'), ('w', 'c_uint16'), ('h', 'c_uint16'), ('sprite', 'POINTER(Far)')]),
    'vga13_grab_run_sprite': ('c_int', [('host', 'c_void_p'), ('x', 'c_uint16'), ('y', 'c_uint16'), ('w', 'c_uint16'), ('h', 'c_uint16'), ('sprite', 'POINTER(Far)')]),
    'vga13_set_shadow_mode': ('c_int', [('host', 'c_void_p'), ('mode', 'c_uint16'), ('previous', 'POINTER(c_uint16)')]),
    'vga13_put_pixel': ('c_int', [('host', 'c_void_p'), ('x', 'c_int16'), ('y', 'c_int16'), ('colour', 'c_uint16')]),
    'vga13_restore_sprite_clip': ('c_int', [('host', 'c_void_p')]),
    'vga13_draw_packed_sprite_recolored_mirrored': ('c_int', [('host', 'c_void_p'), ('page', 'c_uint16'), ('sprite', 'Far'), ('x', 'c_int16'), ('y', 'c_int16')]),
    'vga13_draw_sprite_mirrored': ('c_int', [('host', 'c_void_p'), ('page', 'c_uint16'), ('sprite', 'Far'), ('x', 'c_int16'), ('y', 'c_int16')]),
    'vga13_save_sprite_clip_full': ('c_int', [('host', 'c_void_p')]),
    'vga13_shrink_packed_sprite': ('c_int', [('host', 'c_void_p'), ('src', 'Far'), ('dst', 'Far')]),
    'vga13_get_block_page0': ('c_int', [('host', 'c_void_p'), ('col', 'c_int16'), ('row', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('block', 'Far'), ('result', 'POINTER(c_uint16)')]),
    'vga13_set_line_clip': ('c_int', [('host', 'c_void_p'), ('xmin', 'c_int16'), ('ymin', 'c_int16'), ('xmax', 'c_int16'), ('ymax', 'c_int16')]),
    'vga13_set_sprite_clip': ('c_int', [('host', 'c_void_p'), ('left', 'c_int16'), ('right', 'c_int16'), ('top', 'c_int16'), ('bottom', 'c_int16')]),
    'vga13_set_remap_table': ('c_int', [('host', 'c_void_p'), ('table', 'Far'), ('remap_table', 'POINTER(Far)')]),
    'vga13_set_palette': ('c_int', [('host', 'c_void_p'), ('palette', 'Far'), ('first', 'c_uint16'), ('last', 'c_uint16')]),
    'vga13_zero_query': ('c_int', [('host', 'c_void_p'), ('result', 'POINTER(Far)')]),
    'vga13_block_size': ('c_int', [('host', 'c_void_p'), ('w', 'c_int16'), ('h', 'c_int16'), ('bytes', 'POINTER(c_uint16)')]),
    'vga13_draw_text': ('c_int', [('host', 'c_void_p'), ('text', 'Far'), ('x', 'c_int16'), ('y', 'c_int16'), ('fg', 'c_uint16'), ('bg', 'c_uint16')]),
    'vga13_run_script': ('c_int', [('host', 'c_void_p'), ('text', 'c_char_p'), ('size', 'c_size_t'), ('folder', 'c_char_p'), ('line', 'POINTER(c_uint)'), ('output', 'POINTER(c_char_p)')]),
    'vga13_call': ('c_int', [('host', 'c_void_p'), ('slot', 'c_uint'), ('words', 'POINTER(c_uint16)'), ('count', 'c_size_t'), ('ax', 'POINTER(c_uint16)'), ('dx', 'POINTER(c_uint16)'), ('carry', 'POINTER(c_int)')]),
}

# The structs: name -> [(field, ctypes type)].
STRUCTS = {
    'vga13_far': [('off', 'c_uint16'), ('seg', 'c_uint16')],
    'vga13_options': [('cpu', 'c_int'), ('driver_file', 'c_char_p'), ('no_extensions', 'c_int'), ('isa', 'c_char_p')],
}

# The enums: name -> [(member, value)].
ENUMS = {
    'vga13_status': [('VGA13_OK', 0), ('VGA13_ERR_ARGUMENT', 1), ('VGA13_ERR_DRIVER', 2), ('VGA13_ERR_FILE', 3), ('VGA13_ERR_CPU', 4), ('VGA13_ERR_ARENA', 5), ('VGA13_ERR_BUFFER', 6), ('VGA13_ERR_MEMORY', 7), ('VGA13_ERR_INTERNAL', 8), ('VGA13_ERR_BUSY', 9), ('VGA13_ERR_SCRIPT', 10)],
    'vga13_cpu': [('VGA13_CPU_NATIVE', 0), ('VGA13_CPU_REAL16', 1)],
    'vga13_pixel_order': [('VGA13_RGBA', 0), ('VGA13_BGRA', 1), ('VGA13_ARGB8888', 2)],
}

# The statuses: (name, value, what it means).
STATUSES = [
    ('VGA13_OK', 0, ''),
    ('VGA13_ERR_ARGUMENT', 1, 'a NULL handle or pointer, an argument out of range'),
    ('VGA13_ERR_DRIVER', 2, 'the driver file is malformed, Bind failed, no such page'),
    ('VGA13_ERR_FILE', 3, 'the driver file cannot be read'),
    ('VGA13_ERR_CPU', 4, 'the emulated CPU stopped the call (a runaway, a fault)'),
    ('VGA13_ERR_ARENA', 5, 'no room, or a pointer the arena did not hand out / released'),
    ('VGA13_ERR_BUFFER', 6, 'a buffer too small for what it should receive'),
    ('VGA13_ERR_MEMORY', 7, 'out of memory'),
    ('VGA13_ERR_INTERNAL', 8, ''),
    ('VGA13_ERR_BUSY', 9, 'the host is serving a call on another thread; nothing was done'),
    ('VGA13_ERR_SCRIPT', 10, 'a line of a script is wrong or failed; the lines before it ran'),
]

# The entries in slot order: (name, method, slot, argument words, result kind,
# C function or None, [(parameter, ctypes type)] or None).
ENTRIES = [
    ('CopyRect', 'copy_rect', 7, 8, 'None', 'vga13_copy_rect', [('sx', 'c_int16'), ('sy', 'c_int16'), ('dx', 'c_int16'), ('dy', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('src_page', 'c_uint16'), ('dst_page', 'c_uint16')]),
    ('PutBlock', 'put_block', 8, 6, 'None', 'vga13_put_block', [('col', 'c_int16'), ('row', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('block', 'Far')]),
    ('PutBlockPage0', 'put_block_page0', 9, 6, 'None', 'vga13_put_block_page0', [('col', 'c_int16'), ('row', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('block', 'Far')]),
    ('CopyPage', 'copy_page', 10, 2, 'None', 'vga13_copy_page', [('src', 'c_uint16'), ('dst', 'c_uint16')]),
    ('SetSpriteColors', 'set_sprite_colors', 11, 2, 'None', 'vga13_set_sprite_colors', [('colors', 'Far')]),
    ('BuildShadeTable', 'build_shade_table', 12, 6, 'DxAx', 'vga13_build_shade_table', [('palette', 'Far'), ('copy', 'Far'), ('reference', 'c_uint16'), ('factor', 'c_uint16')]),
    ('CopyBlock', 'copy_block', 13, 8, 'None', 'vga13_copy_block', [('sc', 'c_int16'), ('sr', 'c_int16'), ('dc', 'c_int16'), ('dr', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('src_page', 'c_uint16'), ('dst_page', 'c_uint16')]),
    ('ClearPage', 'clear_page', 14, 0, 'None', 'vga13_clear_page', []),
    ('DrawPackedSpriteRecolored', 'draw_packed_sprite_recolored', 15, 5, 'None', 'vga13_draw_packed_sprite_recolored', [('page', 'c_uint16'), ('sprite', 'Far'), ('x', 'c_int16'), ('y', 'c_int16')]),
    ('DrawLine', 'draw_line', 17, 5, 'None', 'vga13_draw_line', [('x1', 'c_int16'), ('y1', 'c_int16'), ('x2', 'c_int16'), ('y2', 'c_int16'), ('colour', 'c_uint16')]),
    ('DrawSprite', 'draw_sprite', 18, 5, 'None', 'vga13_draw_sprite', [('page', 'c_uint16'), ('sprite', 'Far'), ('x', 'c_int16'), ('y', 'c_int16')]),
    ('NoOp19', 'no_op19', 19, 0, 'None', None, None),
    ('NoOp20', 'no_op20', 20, 0, 'None', None, None),
    ('SetRemapPasses', 'set_remap_passes', 21, 1, 'Ax', 'vga13_set_remap_passes', [('passes', 'c_uint16')]),
    ('FillRect', 'fill_rect', 22, 5, 'None', 'vga13_fill_rect', [('x1', 'c_int16'), ('y1', 'c_int16'), ('x2', 'c_int16'), ('y2', 'c_int16'), ('colour', 'c_uint16')]),
    ('GetPixel', 'get_pixel', 23, 2, 'Ax', 'vga13_get_pixel', [('x', 'c_int16'), ('y', 'c_int16')]),
    ('NoOp24', 'no_op24', 24, 0, 'None', None, None),
    ('NoOp25', 'no_op25', 25, 0, 'None', None, None),
    ('GetBlock', 'get_block', 26, 6, 'Ax', 'vga13_get_block', [('col', 'c_int16'), ('row', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('block', 'Far')]),
    ('GrabPackedSprite', 'grab_packed_sprite', 27, 4, 'DxAx', 'vga13_grab_packed_sprite', [('x', 'c_uint16'), ('y', 'c_uint16'), ('w', 'c_uint16'), ('h', 'c_uint16')]),
    ('GrabRunSprite', 'grab_run_sprite', 28, 4, 'DxAx', 'vga13_grab_run_sprite', [('x', 'c_uint16'), ('y', 'c_uint16'), ('w', 'c_uint16'), ('h', 'c_uint16')]),
    ('NoOp29', 'no_op29', 29, 0, 'None', None, None),
    ('NoOp30', 'no_op30', 30, 0, 'None', None, None),
    ('SetShadowMode', 'set_shadow_mode', 31, 1, 'Ax', 'vga13_set_shadow_mode', [('mode', 'c_uint16')]),
    ('NoOp32', 'no_op32', 32, 0, 'None', None, None),
    ('NoOp33', 'no_op33', 33, 0, 'None', None, None),
    ('NoOp34', 'no_op34', 34, 0, 'None', None, None),
    ('NoOp35', 'no_op35', 35, 0, 'None', None, None),
    ('PutPixel', 'put_pixel', 36, 3, 'None', 'vga13_put_pixel', [('x', 'c_int16'), ('y', 'c_int16'), ('colour', 'c_uint16')]),
    ('RestoreSpriteClip', 'restore_sprite_clip', 37, 0, 'None', 'vga13_restore_sprite_clip', []),
    ('DrawPackedSpriteRecoloredMirrored', 'draw_packed_sprite_recolored_mirrored', 38, 5, 'None', 'vga13_draw_packed_sprite_recolored_mirrored', [('page', 'c_uint16'), ('sprite', 'Far'), ('x', 'c_int16'), ('y', 'c_int16')]),
    ('DrawSpriteMirrored', 'draw_sprite_mirrored', 39, 5, 'None', 'vga13_draw_sprite_mirrored', [('page', 'c_uint16'), ('sprite', 'Far'), ('x', 'c_int16'), ('y', 'c_int16')]),
    ('SaveSpriteClipFull', 'save_sprite_clip_full', 41, 0, 'None', 'vga13_save_sprite_clip_full', []),
    ('NoOp42', 'no_op42', 42, 0, 'None', None, None),
    ('ShrinkPackedSprite', 'shrink_packed_sprite', 43, 4, 'AxClobbered', 'vga13_shrink_packed_sprite', [('src', 'Far'), ('dst', 'Far')]),
    ('GetBlockPage0', 'get_block_page0', 44, 6, 'Ax', 'vga13_get_block_page0', [('col', 'c_int16'), ('row', 'c_int16'), ('w', 'c_int16'), ('h', 'c_int16'), ('block', 'Far')]),
    ('SetLineClip', 'set_line_clip', 45, 4, 'None', 'vga13_set_line_clip', [('xmin', 'c_int16'), ('ymin', 'c_int16'), ('xmax', 'c_int16'), ('ymax', 'c_int16')]),
    ('SetSpriteClip', 'set_sprite_clip', 46, 4, 'None', 'vga13_set_sprite_clip', [('left', 'c_int16'), ('right', 'c_int16'), ('top', 'c_int16'), ('bottom', 'c_int16')]),
    ('SetRemapTable', 'set_remap_table', 47, 2, 'DxAx', 'vga13_set_remap_table', [('table', 'Far')]),
    ('SetPalette', 'set_palette', 48, 4, 'None', 'vga13_set_palette', [('palette', 'Far'), ('first', 'c_uint16'), ('last', 'c_uint16')]),
    ('ZeroQuery', 'zero_query', 49, 0, 'DxAx', 'vga13_zero_query', []),
    ('NoOp50', 'no_op50', 50, 0, 'None', None, None),
    ('BlockSize', 'block_size', 51, 2, 'Ax', 'vga13_block_size', [('w', 'c_int16'), ('h', 'c_int16')]),
    ('DrawText', 'draw_text', 52, 6, 'None', 'vga13_draw_text', [('text', 'Far'), ('x', 'c_int16'), ('y', 'c_int16'), ('fg', 'c_uint16'), ('bg', 'c_uint16')]),
]

# The slots the host fills, and the exported tables: (slot, name).
IMPORTS = [
    (0, 'FontRef'),
    (1, 'PageTable'),
    (2, 'CurrentPageRef'),
    (3, 'AllocBlock'),
    (4, 'HostSlot4'),
    (5, 'HostSlot5'),
    (6, 'HostSlot6'),
]
DATA = [
    (16, 'SpriteColorTable'),
    (40, 'NibbleSwapTable'),
    (53, 'RowOffsetTable'),
]
